#!/bin/sh
# Installs what stoky~ needs on Debian 12, if missing: what building and
# testing need, and with "screenshot" what scripts/screenshot.sh needs too.
#
#   scripts/deps.sh [screenshot]
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh

build_packages="g++ cmake make pkg-config python3 libgtest-dev libbenchmark-dev
  puredata-core puredata-dev pd-flext-dev sox valgrind gdb zip unzip"
screenshot_packages="puredata-gui xvfb xauth x11-apps x11-utils netpbm"

# shellcheck disable=SC2086 # one word per package
install_missing $build_packages || exit 1
for list in "$@"; do
  case $list in
    screenshot)
      # shellcheck disable=SC2086 # one word per package
      install_missing $screenshot_packages || exit 1
      ;;
    *)
      echo "deps.sh: no package list \"$list\"" >&2
      exit 2
      ;;
  esac
done
