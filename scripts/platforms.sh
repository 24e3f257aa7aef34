#!/bin/sh
# Builds stoky~ for every platform it is released for, tests each build in a
# real Pd of its platform, and writes the deken packages of all of them.
#
#   linux-amd64     Pd 0.53 of this Debian 12, and Pd 0.55 of Debian 13
#   linux-arm64     Pd 0.53 of Debian 12 for arm64, emulated by qemu-user
#   linux-armhf     Pd 0.53 of Debian 12 for armhf (ARMv7), emulated by qemu-user
#   windows-amd64   Pd 0.53 built for Windows from Debian's source, under wine
#   linux-amd64-64  the Pd with 64-bit samples of Debian 13
#
#   scripts/platforms.sh [PLATFORM...]   (all of them by default)
#
# Each build is made on this Debian 12, the oldest system supported, in
# build/platforms/PLATFORM; its tests run in build/platforms/PLATFORM-tests
# (the Pd suites, against that platform's Pd, compared with this machine's
# engine) and its packages land in build/platforms/deken/. The chroots, the
# Windows Pd and the wine prefix are made once in STOKY_PLATFORMS_CACHE
# (default /var/cache/stoky-platforms) by scripts/platforms/setup.sh. Needs
# root, for debootstrap and chroot.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
here="$root/scripts/platforms"
. "$here/common.sh"
need_root
cd "$root"
out="$root/build/platforms"
# As many jobs as cores, up to 8 (the machine may be shared).
cores=$(nproc)
jobs=${STOKY_JOBS:-$((cores < 8 ? cores : 8))}
all="linux-amd64 linux-arm64 linux-armhf windows-amd64 linux-amd64-64"
[ $# -gt 0 ] || set -- $all

# What each platform is built with and run in: toolchain file, bits of a
# sample, chroot (or none), the Pd command there, the name that Pd looks
# for, the set-up it needs.
describe() {
  toolchain="" floatsize=32 chroot="" pd=/usr/bin/pd prefix="" name=stoky~.pd_linux parts="host"
  case $1 in
    linux-amd64) ;;
    linux-arm64) toolchain=cmake/toolchain-linux-arm64.cmake chroot=bookworm-arm64
      name=stoky~.l_arm64 parts="host arm64" ;;
    linux-armhf) toolchain=cmake/toolchain-linux-armhf.cmake chroot=bookworm-armhf
      name=stoky~.l_arm parts="host armhf" ;;
    windows-amd64) toolchain=cmake/toolchain-windows-amd64.cmake parts="host windows"
      pd="$cache/pd-windows/bin/pd.com" name=stoky~.m_amd64
      prefix="env $wine_env WINEDLLOVERRIDES=$wine_dlls wine" ;;
    linux-amd64-64) floatsize=64 chroot=trixie-amd64 pd=/usr/bin/pd64 name=stoky~.linux-amd64-64.so
      parts="host trixie" ;;
    linux-amd64-pd055) chroot=trixie-amd64 parts="host trixie" ;;
    *) fail "unknown platform $1 (known: $all)" ;;
  esac
  [ -z "$chroot" ] || prefix="$here/in-chroot.sh $cache/$chroot"
}

build_platform() { # PLATFORM [SOURCE BUILD_DIR]
  describe "$1"
  dir=${3:-$out/$1}
  set -- -S "${2:-$root}" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSTOKY_PD_FLOATSIZE="$floatsize"
  [ -z "$toolchain" ] || set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$root/$toolchain"
  case $toolchain in *windows*) set -- "$@" -DPD_LIBRARY_DIR="$cache/pd-windows/lib" ;; esac
  cmake "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log" >&2; fail "configure failed"; }
  cmake --build "$dir" -j"$jobs" > "$dir.build.log" 2>&1 || { cat "$dir.build.log" >&2; fail "build failed"; }
}

# A second build of the platforms, from a copy of the sources in another
# folder, gives the same packages, byte for byte.
check_reproducible() { # PLATFORM...
  again="$out/again"
  rm -rf "$again"
  mkdir -p "$again/source" "$again/deken"
  (cd "$root" && tar -c --exclude=./build --exclude=./out --exclude=./.git .) | tar -x -C "$again/source"
  for p in "$@"; do
    build_platform "$p" "$again/source" "$again/$p"
    sh scripts/package.sh "$again/$p" "$again/deken" > /dev/null 2>&1
  done
  for f in "$again/deken"/*; do
    name=$(basename "$f")
    cmp -s "$f" "$out/deken/$name" || fail "a second build gives another $name"
  done
  echo "a second build, from a copy of the sources in $again/source, gives the same packages:"
  (cd "$again/deken" && sha256sum ./*.dek | sed 's/^/  /')
  rm -rf "$again"
}

# The Pd suites in a tree of this machine (the reference renderer runs here),
# against the platform's Pd and plug-in.
test_platform() { # NAME PLATFORM-BUILT
  describe "$1"
  built="$out/$2"
  tests="$out/$1-tests"
  cmake -S "$root" -B "$tests" -DCMAKE_BUILD_TYPE=Release -DPD_EXECUTABLE="$pd" \
    -DSTOKY_TEST_PD_PREFIX="$prefix" -DSTOKY_TEST_PLATFORM="$1" -DSTOKY_TEST_PLUGIN_NAME="$name" \
    -DSTOKY_TEST_BUILD="$built" > "$tests.configure.log" 2>&1 ||
    { cat "$tests.configure.log" >&2; fail "configure of the tests failed"; }
  cmake --build "$tests" -j"$jobs" --target stoky_ref > "$tests.build.log" 2>&1 ||
    { cat "$tests.build.log" >&2; fail "build of the tests failed"; }
  [ "$1" != windows-amd64 ] || keep_wine_session
  status=0
  ctest --test-dir "$tests" --output-on-failure -j"$jobs" -L '^pd$' || status=1
  skipped=$(sed -n '/^skipped:$/,/^<end of output>$/{/^  /p}' "$tests/Testing/Temporary/LastTest.log")
  [ -z "$skipped" ] || printf 'skipped on %s, and why:\n%s\n' "$1" "$skipped"
  [ $status -eq 0 ] || return 1
  check_demo "$1" "$built/pd/$name"
  check_side_by_side "$1"
}

# The platform's Pd loads its own plug-in from a folder that holds the
# plug-ins of every platform built.
check_side_by_side() { # NAME
  work=$(mktemp -d)
  printf '#N canvas 0 0 200 100 10;\n#X obj 10 10 stoky~;\n#X obj 10 40 loadbang;\n#X msg 10 70 \\; pd quit;\n#X connect 1 0 2 0;\n' \
    > "$work/load.pd"
  $prefix "$pd" -nrt -nogui -nosound -batch -stderr -noprefs -nostdpath -verbose -path "$shared" \
    -open "$work/load.pd" > "$work/log" 2>&1 || true
  if ! grep -q "tried $shared/$name and succeeded" "$work/log" || ! grep -q '^-- stoky~ v' "$work/log"; then
    grep -v 'tried .* and failed' "$work/log" >&2
    rm -rf "$work"
    fail "$1: did not load $name from a folder holding every platform's plug-in"
  fi
  echo "$1: loads $name from $shared beside $(ls "$shared" | grep -v -x -F "$name" | tr '\n' ' ')"
  rm -rf "$work"
}

# Keeps a wine session open until the calling (sub)shell ends: a program
# waiting on a pipe that only this shell holds open. Each Pd then starts in
# a tenth of a second rather than the two and a half a new session takes.
keep_wine_session() {
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # shellcheck disable=SC2086 # one word per variable
  env $wine_env WINEDLLOVERRIDES="$wine_dlls" wine cmd < "$fifo" > /dev/null 2>&1 &
  exec 9> "$fifo"
  rm -f "$fifo"
}

# The demo rendered by the platform's Pd is the same, bit for bit, as the one
# rendered by this machine's Pd 0.53 with its own build.
check_demo() { # NAME PLUGIN
  work=$(mktemp -d)
  for who in reference "$1"; do
    mkdir -p "$work/$who/out"
    cp -r "$root/demo" "$work/$who/demo"
    if [ "$who" = reference ]; then
      run=pd plugins="$out/linux-amd64/pd"
    else
      run="$prefix $pd" plugins=$(dirname "$2")
    fi
    # shellcheck disable=SC2086 # the command and its prefix, a word each
    $run -nrt -nogui -nosound -batch -stderr -noprefs -r 44100 -path "$plugins" \
      -open "$work/$who/demo/stoky-demo.pd" 2> "$work/$who.log"
  done
  for f in stoky-demo.wav stoky-demo-cycle.wav; do
    if ! cmp -s "$work/reference/out/$f" "$work/$1/out/$f"; then
      cat "$work/$1.log" >&2
      rm -rf "$work"
      fail "$1: the demo's $f differs from this machine's"
    fi
  done
  echo "$1: the demo renders bit for bit as on this machine"
  rm -rf "$work"
}

need=""
for p in "$@"; do
  describe "$p"
  need="$need $parts"
  [ "$p" != linux-amd64 ] || need="$need trixie"
done
# What /etc holds, and which packages are installed, before the run: the
# run writes nothing under /etc, only the packages it installs may.
mkdir -p "$out"
etc_state /etc > "$out/etc.before"
dpkg-query -W > "$out/packages.before"
"$here/setup.sh" $(printf '%s\n' $need | sort -u)
step "the set-up on fresh Debian 12 systems"
"$here/check-pd-source.sh"

# Only the packages of the platforms built now are replaced: a run for some
# platforms keeps the others'.
mkdir -p "$out/deken"
built_reference=""
for p in "$@"; do
  step "$p: build"
  build_platform "$p"
  [ "$p" != linux-amd64 ] || built_reference=yes
  sh scripts/package.sh "$out/$p" "$out/deken" > /dev/null
done
[ -n "$built_reference" ] || build_platform linux-amd64
step "the packages built a second time"
check_reproducible "$@"
# Every plug-in built, in one folder.
shared="$out/all/stoky~"
rm -rf "$out/all"
mkdir -p "$shared"
for p in "$@"; do
  cp "$out/$p"/pd/stoky~.* "$shared/"
done
failed=""
run_tests() { # NAME PLATFORM-BUILT
  step "$1: tests"
  if (test_platform "$1" "$2"); then
    passed="$passed $1"
  else
    failed="$failed $1"
  fi
}
passed=""
for p in "$@"; do
  run_tests "$p" "$p"
  [ "$p" != linux-amd64 ] || run_tests linux-amd64-pd055 linux-amd64
done
# Nothing under /etc changed; where the set-up installed packages, which
# bring their own files there, nothing under /etc/apt.
dpkg-query -W > "$out/packages.after"
etc_state /etc > "$out/etc.after"
if cmp -s "$out/packages.before" "$out/packages.after"; then
  changed=$(diff "$out/etc.before" "$out/etc.after" || true)
  where=/etc
else
  changed=$(diff "$out/etc.before" "$out/etc.after" | grep '^[<>] \(\./apt/\|[0-9a-f]*  \./apt/\)' || true)
  where=/etc/apt
fi
if [ -n "$changed" ]; then
  echo "$changed" | sed 's/^/  /' >&2
  echo "platforms: the run changed $where (above)" >&2
  failed="$failed etc"
else
  echo "nothing under $where changed"
fi
step "deken packages in $out/deken:"
ls "$out/deken"
count() { echo $#; }
[ -z "$failed" ] || echo "failed:$failed" >&2
echo "platforms: $(count $passed) passed, $(count $failed) failed"
[ -z "$failed" ]
