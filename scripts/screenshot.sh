#!/bin/sh
# Takes docs/stoky-help.png: the help patch in Pd's own GUI, on a virtual X
# display, with DSP on (no audio device) and its cycle being drawn. Installs
# what it needs with apt-get (through sudo when not root) and builds the
# plug-in into build/.
#
#   scripts/screenshot.sh [PATCH [OUT.png]]
#
# Another patch (an example, say) is taken the same way, as it opens.
# BUILD_DIR names another build folder than build/.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }

if [ "${1:-}" != "--on-display" ]; then
  patch=$(absolute "${1:-$(dirname "$0")/../stoky~-help.pd}")
  out=$(absolute "${2:-$(dirname "$0")/../docs/stoky-help.png}")
  cd "$(dirname "$0")/.."
  build=${BUILD_DIR:-build}
  # shellcheck source=scripts/common.sh
  . scripts/common.sh
  sh scripts/deps.sh test screenshot
  cmake --preset native -B "$build" && cmake --build "$build" --target stoky_tilde
  mkdir -p "$(dirname "$out")"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" sh scripts/screenshot.sh --on-display \
    "$(absolute "$build")/pd" "$patch" "$out"
fi

# From here on, on the virtual display.
plugin_dir=$2
patch=$3
out=$4
name=$(basename "$patch")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The help patch and the examples draw their cycles from the moment they open.
pd_log="$tmp/pd.log"
pd -noprefs -nosound -path "$plugin_dir" -open "$patch" -send "pd dsp 1" >"$pd_log" 2>&1 &
pd_pid=$!

geometry=""
for _ in $(seq 1 60); do
  geometry=$(xwininfo -root -tree | grep -F "\"$name " | sed -n 's/.* \([0-9]*x[0-9]*+[0-9]*+[0-9]*\)  .*/\1/p' | head -n 1)
  [ -n "$geometry" ] && break
  sleep 0.5
done
if [ -z "$geometry" ]; then
  kill "$pd_pid" 2>/dev/null || true
  cat "$pd_log" >&2
  echo "screenshot: no window of $name appeared" >&2
  exit 1
fi
# Let the patch draw and "redraw" run a few times.
sleep 3
xwd -root -silent > "$tmp/screen.xwd"
kill "$pd_pid" 2>/dev/null || true
wait "$pd_pid" 2>/dev/null || true

# WxH+X+Y: the window with its menu bar.
w=${geometry%%x*}
rest=${geometry#*x}
h=${rest%%+*}
rest=${rest#*+}
x=${rest%%+*}
y=${rest#*+}
xwdtopnm "$tmp/screen.xwd" 2>/dev/null | pamcut -left "$x" -top "$y" -width "$w" -height "$h" |
  pnmquant 32 2>/dev/null | pnmtopng -compression 9 > "$out"
echo "screenshot: $out ($w x $h, $(du -k "$out" | cut -f1) KB)"
