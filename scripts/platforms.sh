#!/bin/sh
# Builds stoky~ for every platform it is released for, tests each build in a
# real Pd of its platform, and writes the deken packages of all of them into
# build/platforms/deken/. On Debian 12, as root (debootstrap, chroot).
#
#   scripts/platforms.sh [PLATFORM...]   (all of them by default)
#   scripts/platforms.sh --list          the platforms and the Pds they are tested in
#
# The platforms are the presets of CMakePresets.json; the run is
# tests/pdharness/platforms.py (--help lists the platforms and tells the
# rest). The chroots, wine and Zig it needs are made once by
# scripts/platforms/setup.sh.
set -eu
exec python3 "$(dirname "$0")/../tests/pdharness/platforms.py" "$@"
