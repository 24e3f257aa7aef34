#!/bin/sh
# Builds stoky~ and runs every test.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
sh scripts/deps.sh
build native ""
ctest --preset native -j"$jobs"
