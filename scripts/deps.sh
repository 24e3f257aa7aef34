#!/bin/sh
# Installs what stoky~ needs on Debian 12, if missing: what building and
# testing need, and with "screenshot" what scripts/screenshot.sh needs too.
#
#   scripts/deps.sh [screenshot]
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac

build_packages="g++ cmake make pkg-config python3 libgtest-dev libbenchmark-dev
  puredata-core puredata-dev pd-flext-dev sox valgrind gdb zip unzip"
screenshot_packages="puredata-gui xvfb xauth x11-apps x11-utils netpbm"

# Installs those of the packages named that are not installed yet.
install_missing() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "deps.sh: these packages are missing:$missing" >&2
    echo "deps.sh: run this script as root, or install sudo as root first (apt-get install sudo)" >&2
    exit 1
  fi
  echo "installing:$missing"
  $sudo apt-get update
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}

# shellcheck disable=SC2086 # one word per package
install_missing $build_packages
for list in "$@"; do
  case $list in
    screenshot)
      # shellcheck disable=SC2086 # one word per package
      install_missing $screenshot_packages
      ;;
    *)
      echo "deps.sh: no package list \"$list\"" >&2
      exit 2
      ;;
  esac
done
