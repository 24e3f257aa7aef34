#!/bin/sh
# Builds stoky~ and renders a ten-second demo with headless Pd into out/:
# the sound, its spectrogram and a picture of one cycle drawn by "redraw".
# First it installs what is missing (g++, CMake, Pd without its GUI, Pd's
# headers, flext, Python 3 and SoX) with apt-get, through sudo. Run it as
# yourself, not through sudo.
#
#   scripts/demo.sh [--docs]
#
# --docs draws the two pictures into docs/ too.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
case ${1:-} in "" | --docs) ;; *) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;; esac
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
sh scripts/deps.sh demo
not_through_sudo scripts/demo.sh "$@"
check_build_folder build
check_build_folder out
cmake --preset native -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR="${STOKY_WERROR:-OFF}"
cmake --build --preset native -j"$jobs" --target stoky_tilde

mkdir -p out
rm -f out/stoky-demo.wav out/stoky-demo-cycle.wav out/stoky-demo-spectrogram.png out/stoky-demo-cycle.png
# The patch writes its files to ../out/, next to demo/, and quits. Any error,
# any line of stoky~'s own but its banner, or a file missing means the render
# went wrong (the test harness renders it, as the tests do).
if ! python3 tests/pdharness/pdharness.py demo build/pd 2> out/stoky-demo-console.txt; then
  cat out/stoky-demo-console.txt >&2
  echo "demo: the render failed (Pd's console is above)" >&2
  exit 1
fi
python3 demo/pictures.py out
[ "${1:-}" != --docs ] || python3 demo/pictures.py out docs

echo
echo "demo written to $(pwd)/out/:"
echo "  stoky-demo.wav              ten seconds, 44.1 kHz, 32-bit float"
echo "  stoky-demo-spectrogram.png  its spectrogram"
echo "  stoky-demo-cycle.png        the cycle drawn at 9.5 s"
echo "  stoky-demo-console.txt      Pd's console"
