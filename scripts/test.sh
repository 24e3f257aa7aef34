#!/bin/sh
# Builds stoky~ and everything else, and runs every test. First it installs
# what is missing (what scripts/deps.sh test lists) with apt-get, through
# sudo. Run it as yourself, not through sudo.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
sh scripts/deps.sh test
not_through_sudo scripts/test.sh
check_build_folder build
cmake --workflow --preset native
