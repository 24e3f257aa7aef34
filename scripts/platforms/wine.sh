#!/bin/sh
# Runs a Windows program under wine with the project's prefix and home in
# the cache (see common.sh), no menu entries and no sound drivers; wine's
# errors are printed, its other debug channels not.
#
#   wine.sh PROGRAM [ARG...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/platforms/common.sh
. "$here/common.sh"
mkdir -p "$cache/wine-home/tmp"
# shellcheck disable=SC2086 # one word per variable
exec env $wine_env WINEDLLOVERRIDES="$wine_dlls" wine "$@"
