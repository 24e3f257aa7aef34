#!/bin/sh
# Builds stoky~ and installs it for you, the user who runs Pd: the folder
# stoky~/ (the plug-in, its help, the examples) into ~/.local/lib/pd/extra,
# where Pd finds it without any path setting. First it installs what is
# missing (Pd with its GUI, g++, CMake, Pd's headers and flext) with apt-get,
# through sudo. The tests are not built.
#
#   scripts/install.sh
#
# Run it as yourself, not through sudo.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
[ $# -eq 0 ] || { echo "install.sh: no arguments (see --help)" >&2; exit 2; }
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
sh scripts/deps.sh install
not_through_sudo scripts/install.sh
check_build_folder build
cmake --preset native -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR="${STOKY_WERROR:-OFF}"
cmake --build --preset native -j"$jobs" --target stoky_tilde
cmake --install build
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)

echo
echo "stoky~ is installed in $prefix/stoky~/. Open its help with"
echo "  pd -open '$prefix/stoky~/stoky~-help.pd'"
echo "or, in Pd, put an object box [stoky~] in a patch (Put → Object), right-click it and"
echo "choose Help. Raise the volume slowly."
