#!/bin/sh
# Installs on Debian 12, with apt-get, the packages of a list that are
# missing (through sudo unless run by root):
#
#   install     the plug-in and Pd to play it: Pd with its GUI (puredata),
#               g++, cmake, make, Pd's headers and flext's
#   demo        the plug-in, Pd without its GUI, Python 3 and SoX
#   test        all of the above, and GoogleTest, Google Benchmark,
#               valgrind, gdb, zip and unzip
#   screenshot  the plug-in, Pd's GUI and a virtual X display
#
#   scripts/deps.sh [LIST...]         (test, if no list is named)
#   scripts/deps.sh --list [LIST...]  prints the packages, one a line
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh

# What building the plug-in needs: a C++17 compiler, CMake, Pd's and flext's headers.
plugin="g++ cmake make puredata-core puredata-dev pd-flext-dev"

packages() { # LIST
  case $1 in
    install) echo "$plugin puredata" ;;
    demo) echo "$plugin python3 sox" ;;
    test) echo "$plugin puredata python3 sox libgtest-dev libbenchmark-dev valgrind gdb zip unzip" ;;
    screenshot) echo "$plugin puredata-gui xvfb xauth x11-apps x11-utils netpbm" ;;
    *)
      echo "deps.sh: no package list \"$1\" (see --help)" >&2
      return 2
      ;;
  esac
}

list=""
if [ "${1:-}" = --list ]; then
  list=yes
  shift
fi
[ $# -gt 0 ] || set -- test
for name in "$@"; do
  words=$(packages "$name") || exit 2
  if [ -n "$list" ]; then
    printf '%s\n' $words
  else
    # shellcheck disable=SC2086 # one word per package
    install_missing $words || exit 1
  fi
done
