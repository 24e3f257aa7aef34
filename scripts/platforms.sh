#!/bin/sh
# Builds stoky~ for every platform it is released for, tests each build in a
# real Pd of its platform, and writes the deken packages of all of them.
#
#   linux-amd64     Pd 0.53 of this Debian 12, Pd 0.55 of Debian 13, and Pd 0.53
#                   with glibc's libm for processors without FMA
#   linux-arm64     Pd 0.53 of Debian 12 for arm64, emulated by qemu-user
#   linux-armhf     Pd 0.53 of Debian 12 for armhf (ARMv7), emulated by qemu-user
#   windows-amd64   Pd 0.53 built for Windows from Debian's source, under wine
#   linux-amd64-64  the Pd with 64-bit samples of Debian 13
#   macos           macOS 11 and later, arm64 and x86_64 in one fat file, built
#                   with Zig and checked here as a file (no Pd runs it here)
#   linux-amd64-zig the Linux plug-in built as the macOS one is, in Pd 0.53;
#                   a test of the compiler, not released
#
#   scripts/platforms.sh [PLATFORM...]   (all of them by default)
#
# Each platform is a configure preset of CMakePresets.json, built on this
# Debian 12, the oldest system supported, in build/platforms/PLATFORM; each
# Pd it is tested in is a test preset, whose tree build/platforms/NAME-tests
# runs the Pd suites (label pd) against that Pd and build, compared with
# this machine's engine, Pd and plug-in. The packages land in
# build/platforms/deken/, and a second build from a copy of the sources
# must give the same bytes. The chroots, the Windows Pd and the wine prefix
# are made once in STOKY_PLATFORMS_CACHE (default /var/cache/stoky-platforms)
# by scripts/platforms/setup.sh. Needs root, for debootstrap and chroot.
# Nothing outside the clone and the cache changes but the host packages
# installed: the run checks /etc before and after.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
here="$root/scripts/platforms"
# shellcheck source=scripts/platforms/common.sh
. "$here/common.sh"
need_root
cd "$root"
out="$root/build/platforms"
# As many jobs as cores, up to 8 (the machine may be shared).
cores=$(nproc)
jobs=${STOKY_JOBS:-$((cores < 8 ? cores : 8))}
all="linux-amd64 linux-arm64 linux-armhf windows-amd64 linux-amd64-64 macos linux-amd64-zig"
[ $# -gt 0 ] || set -- $all

# What each platform needs set up (parts of setup.sh), the test presets of
# the Pds its build is tested in, and whether it is released (packaged, and
# put beside the others); its configure preset has its name.
describe() { # PLATFORM
  tests=$1 released=yes
  case $1 in
    linux-amd64) parts="host trixie" tests="linux-amd64 linux-amd64-pd055 linux-amd64-nofma" ;;
    linux-arm64) parts="host arm64" ;;
    linux-armhf) parts="host armhf" ;;
    windows-amd64) parts="host windows" ;;
    linux-amd64-64) parts="host trixie" ;;
    macos) parts="host macos" ;;
    linux-amd64-zig) parts="host macos" released=no ;;
    *) fail "unknown platform $1 (known: $all)" ;;
  esac
}

# Builds the preset PLATFORM (in the sources at SOURCE, the clone by default).
build_platform() { # PLATFORM [SOURCE]
  log="$out/$1.build.log"
  (cd "${2:-$root}" && build "$1" "") > "$log" 2>&1 || fail_log "$1: the build failed" "$log"
}

# A second build of the platforms, from a copy of the sources in another
# folder, gives the same packages, byte for byte.
check_reproducible() { # PLATFORM...
  again="$out/again"
  rm -rf "$again"
  mkdir -p "$again/source" "$again/deken"
  (cd "$root" && tar -c --exclude=./build --exclude=./out --exclude=./.git .) | tar -x -C "$again/source"
  for p in "$@"; do
    describe "$p"
    [ "$released" = yes ] || continue
    build_platform "$p" "$again/source"
    sh scripts/package.sh "$again/source/build/platforms/$p" "$again/deken" > /dev/null 2>&1
  done
  for f in "$again/deken"/*; do
    [ -e "$f" ] || continue  # no platform released among those built
    name=$(basename "$f")
    cmp -s "$f" "$out/deken/$name" || fail "a second build gives another $name"
  done
  echo "a second build, from a copy of the sources in $again/source, gives the same packages:"
  (cd "$again/deken" && sha256sum ./*.dek | sed 's/^/  /')
  rm -rf "$again"
}

# glibc's tunable does take the FMA variants of libm away on this machine.
check_no_fma() {
  diagnostics() { /lib64/ld-linux-x86-64.so.2 --list-diagnostics | grep '^dl_hwcaps_subdirs_active='; }
  if ! grep -q -w fma /proc/cpuinfo; then
    echo "this processor has no FMA: its libm is the non-FMA one anyway"
  elif [ "$(diagnostics)" = "$(env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4 sh -c \
      '/lib64/ld-linux-x86-64.so.2 --list-diagnostics | grep "^dl_hwcaps_subdirs_active="')" ]; then
    fail "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4 does not change glibc's choice here"
  fi
}

# The Pd suites of the test preset NAME: a tree of this machine (the
# reference renderer and this machine's plug-in are built there) against
# the Pd and the build that the preset names.
test_in() { # NAME
  log="$out/$1-tests.build.log"
  build "$1-tests" "" stoky_ref stoky_tilde > "$log" 2>&1 || fail_log "$1: the build of the tests failed" "$log"
  case $1 in
    windows-amd64) keep_wine_session ;;
    linux-amd64-nofma) check_no_fma ;;
  esac
  status=0
  ctest --preset "$1" -j"$jobs" || status=1
  skipped=$(sed -n '/^skipped:$/,/^<end of output>$/{/^  /p}' "$out/$1-tests/Testing/Temporary/LastTest.log")
  [ -z "$skipped" ] || printf 'skipped on %s, and why:\n%s\n' "$1" "$skipped"
  return $status
}

need=""
for p in "$@"; do
  describe "$p"
  need="$need $parts"
done
# What /etc holds, and which packages are installed, before the run: the
# run writes nothing under /etc, only the packages it installs may.
mkdir -p "$out"
etc_state /etc > "$out/etc.before"
dpkg-query -W > "$out/packages.before"
# shellcheck disable=SC2046 # one word per part
"$here/setup.sh" $(printf '%s\n' $need | sort -u)
step "the set-up on fresh Debian 12 systems"
"$here/check-pd-source.sh"

# Only the packages of the platforms built now are replaced: a run for some
# platforms keeps the others'.
mkdir -p "$out/deken"
for p in "$@"; do
  step "$p: build"
  build_platform "$p"
  describe "$p"
  [ "$released" = no ] || sh scripts/package.sh "$out/$p" "$out/deken" > /dev/null
done
step "the packages built a second time"
check_reproducible "$@"
# Every plug-in built, in one folder (the test presets name it).
shared="$out/all/stoky~"
rm -rf "$out/all"
mkdir -p "$shared"
for p in "$@"; do
  describe "$p"
  [ "$released" = no ] || cp "$out/$p"/pd/stoky~.* "$shared/"
done

failed=""
passed=""
for p in "$@"; do
  describe "$p"
  for t in $tests; do
    step "$t: tests"
    if (test_in "$t"); then
      passed="$passed $t"
    else
      failed="$failed $t"
    fi
  done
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
