# shellcheck shell=sh
# Shared by the scripts (sourced, from the top folder of the sources):
# installing the packages that are missing, and configuring and building a
# preset of CMakePresets.json.

# Jobs for builds and tests: as many as cores, or STOKY_JOBS.
jobs=${STOKY_JOBS:-$(nproc)}

# The packages named that are not installed, on one line.
missing_packages() { # PACKAGE...
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf ' %s' "$p"
  done
}

# Installs those of the packages named that are not installed yet, with
# apt-get, as root or through sudo. Fails if it cannot, saying why.
install_missing() { # PACKAGE...
  missing=$(missing_packages "$@")
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif command -v sudo > /dev/null 2>&1; then
    sudo="sudo"
  else
    echo "${0##*/}: these packages are missing:$missing" >&2
    echo "${0##*/}: run this script as root, or install sudo as root first (apt-get install sudo)" >&2
    return 1
  fi
  echo "installing:$missing"
  # shellcheck disable=SC2086 # one word per package
  $sudo apt-get update && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y \
    --no-install-recommends $missing
}

# Configures the preset PRESET of CMakePresets.json and builds it: all of
# it, or the TARGETs. DIR, if not empty, is another build folder than the
# preset's. With STOKY_WERROR=ON (as CI runs it) compiler warnings fail
# the build.
build() { # PRESET DIR [TARGET...]
  preset=$1 dir=$2
  shift 2
  targets=${1:+--target $*}
  werror="-DCMAKE_COMPILE_WARNING_AS_ERROR=${STOKY_WERROR:-OFF}"
  if [ -n "$dir" ]; then
    # shellcheck disable=SC2086 # one word per target
    cmake --preset "$preset" -B "$dir" "$werror" && cmake --build "$dir" -j"$jobs" $targets
  else
    # shellcheck disable=SC2086 # one word per target
    cmake --preset "$preset" "$werror" && cmake --build --preset "$preset" -j"$jobs" $targets
  fi
}
