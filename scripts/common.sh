# shellcheck shell=sh
# Shared by the scripts (sourced, from the top folder of the sources):
# installing the packages that are missing, the user who builds, and the
# jobs of the builds and tests of CMakePresets.json's presets.

# Jobs for builds and tests: as many as cores, or STOKY_JOBS. `cmake --build`
# and `ctest` (and so `cmake --workflow`) take them from the environment.
jobs=${STOKY_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs"

# The name of the script that the user started, for its messages (also in
# the scripts it runs).
STOKY_SCRIPT=${STOKY_SCRIPT:-${0##*/}}
export STOKY_SCRIPT

# The packages named that are not installed, on one line.
missing_packages() { # PACKAGE...
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf ' %s' "$p"
  done
}

# Installs those of the packages named that are not installed yet, with
# apt-get: as root, or through sudo for apt-get alone. Without the right to
# use sudo it stops, saying what to do.
install_missing() { # PACKAGE...
  missing=$(missing_packages "$@")
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif sudo_allowed; then
    sudo="sudo"
  else
    cannot_install "$missing"
    return 1
  fi
  echo "$STOKY_SCRIPT: installing with apt-get${sudo:+ (through sudo)}:$missing"
  # shellcheck disable=SC2086 # one word per package
  if ! { $sudo apt-get update && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y \
    --no-install-recommends $missing; }; then
    echo "$STOKY_SCRIPT: apt-get could not install:$missing" >&2
    return 1
  fi
}

# Whether this user may run apt-get through sudo: sudo is installed, and the
# user is in the group sudo (Debian's way of giving the right) or needs no
# password for it.
sudo_allowed() {
  command -v sudo > /dev/null 2>&1 || return 1
  id -Gn | tr ' ' '\n' | grep -qx sudo || sudo -n true 2> /dev/null
}

# Says why the packages cannot be installed, and what to do.
cannot_install() { # "PACKAGE..."
  me=$(id -un)
  {
    echo "$STOKY_SCRIPT: these packages are missing:$1"
    if ! command -v sudo > /dev/null 2>&1; then
      echo "Installing them takes root, and sudo is not installed. As root (su -), run"
      echo "  apt-get install sudo"
      echo "  adduser $me sudo"
    elif id -Gn "$me" | tr ' ' '\n' | grep -qx sudo; then
      echo "Installing them takes sudo, and $me is in the group sudo, but this session"
      echo "began before $me was added."
    else
      echo "Installing them takes sudo, and $me may not use it. As root (su -), run"
      echo "  adduser $me sudo"
    fi
    echo "then log out, log in again and run $STOKY_SCRIPT again. Or install them as root:"
    echo "  apt-get install --no-install-recommends$1"
  } >&2
}

# Started through sudo by another user, a script goes on as that user once
# the packages are installed, so that what it builds and installs is
# theirs. Call it with the script's own command line.
not_through_sudo() { # SCRIPT [ARG...]
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "$STOKY_SCRIPT: started through sudo: going on as $SUDO_USER, whose build and" \
      "install it is (run it without sudo: it asks sudo for apt-get only)" >&2
    exec sudo -H -u "$SUDO_USER" sh "$@"
  fi
}

# Stops, saying why, when the build folder (or, before there is one, the
# folder of the sources) holds files of another user: a build made earlier
# through sudo, say. What a script builds belongs to whoever started it.
check_build_folder() { # DIR
  if [ -e "$1" ]; then
    other=$(find "$1" ! -user "$(id -u)" -printf '%u\n' -quit 2> /dev/null)
  else
    other=$(find . -maxdepth 0 ! -user "$(id -u)" -printf '%u\n' 2> /dev/null)
    [ -n "$other" ] || [ -w . ] || other="another user"
  fi
  [ -n "$other" ] || return 0
  if [ -e "$1" ]; then
    echo "$STOKY_SCRIPT: $1/ holds files of $other, not of $(id -un): run $STOKY_SCRIPT as $other," \
      "or remove $1/ first (as $other: rm -rf $1)." >&2
  else
    echo "$STOKY_SCRIPT: $(id -un) cannot write into $(pwd), which belongs to $other:" \
      "get the sources as $(id -un) (git clone, or unzip the Sources package)." >&2
  fi
  return 1
}
