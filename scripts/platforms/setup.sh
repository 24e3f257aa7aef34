#!/bin/sh
# Prepares what the platform builds and tests need, once, in a cache folder
# outside the clone (STOKY_PLATFORMS_CACHE, default /var/cache/stoky-platforms):
#
#   bookworm-arm64/  bookworm-armhf/   Debian 12 with Pd, run under qemu-user
#   trixie-amd64/                       Debian 13 with Pd 0.55 and the 64-bit Pd
#   pd-windows/                         Pd for Windows, built from Debian's source
#   wine/                               the wine prefix
#   zig/                                Zig from npm, as the lock file in macos/ pins it
#   bookworm-amd64-minbase/             a minimal Debian 12, which the platform run
#                                       copies to check the fetch of Pd's source
#
# Each part is made only if its stamp file is missing, so a second run only
# checks. Needs root (debootstrap, chroot, apt-get) and Debian 12 as the host.
# It writes nothing outside the cache but the host packages it installs: Pd's
# source comes through an apt configuration of the cache's own.
#
#   scripts/platforms/setup.sh [PART...]   PART: host arm64 armhf trixie windows macos minbase
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/platforms/common.sh
. "$here/common.sh"
need_root
mkdir -p "$cache" "$cache/logs"

host_packages="debootstrap qemu-user-static binfmt-support crossbuild-essential-arm64
  crossbuild-essential-armhf g++-mingw-w64-x86-64 wine wine64 dpkg-dev autoconf automake libtool
  gettext llvm lld-16"

setup_host() {
  missing=$(missing_packages $host_packages)
  if [ -n "$missing" ]; then
    step "host packages:$missing (log: $cache/logs/host-apt.log)"
    install_missing $missing > "$cache/logs/host-apt.log" 2>&1 ||
      fail_log "the host packages were not installed" "$cache/logs/host-apt.log"
  fi
  enable_binfmt
}

# Debian SUITE for ARCH in $cache/SUITE-ARCH with Pd and what the tests run inside.
make_chroot() { # SUITE ARCH PACKAGES...
  suite=$1 arch=$2
  shift 2
  dir="$cache/$suite-$arch"
  log="$cache/logs/$suite-$arch.log"
  if [ -f "$dir/.stoky-ready" ]; then
    # Made before: only what the list has gained since is installed.
    in_chroot "$dir" dpkg-query -W "$@" > /dev/null 2>&1 && return 0
    step "Debian $suite $arch: packages added to the list"
    { in_chroot "$dir" apt-get update &&
      in_chroot "$dir" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" &&
      in_chroot "$dir" apt-get clean; } >> "$log" 2>&1 || fail_log "apt-get install in $dir failed" "$log"
    return 0
  fi
  step "Debian $suite $arch in $dir (log: $log)"
  rm -rf "$dir"
  if [ "$arch" = amd64 ]; then
    debootstrap --variant=minbase --arch="$arch" "$suite" "$dir" "$mirror" > "$log" 2>&1 ||
      fail_log "debootstrap $suite $arch failed" "$log"
  else
    debootstrap --variant=minbase --arch="$arch" --foreign "$suite" "$dir" "$mirror" > "$log" 2>&1 ||
      fail_log "debootstrap $suite $arch failed" "$log"
    qemu=$(qemu_for "$arch")
    cp "/usr/bin/$qemu" "$dir/usr/bin/"
    chroot "$dir" /debootstrap/debootstrap --second-stage >> "$log" 2>&1 ||
      fail_log "second stage of $suite $arch failed" "$log"
  fi
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
  printf 'deb %s %s main\n' "$mirror" "$suite" > "$dir/etc/apt/sources.list"
  in_chroot "$dir" apt-get update >> "$log" 2>&1 || fail_log "apt-get update in $dir failed" "$log"
  in_chroot "$dir" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" \
    >> "$log" 2>&1 || fail_log "apt-get install in $dir failed" "$log"
  in_chroot "$dir" apt-get clean >> "$log" 2>&1
  touch "$dir/.stoky-ready"
}

# Pd for Windows x86-64, cross-built from Debian's own source package.
setup_windows() {
  dir="$cache/pd-windows"
  [ -f "$dir/.stoky-ready" ] && return 0
  log="$cache/logs/pd-windows.log"
  step "Pd for Windows from Debian's source in $dir (log: $log)"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$here/pd-source.sh" "$cache/pd-source" "$cache/apt" > "$log" 2>&1 ||
    fail_log "Pd's source package did not come" "$log"
  "$here/build-pd-windows.sh" "$cache/pd-source"/puredata-*/ "$dir" >> "$log" 2>&1 ||
    fail_log "Pd for Windows did not build" "$log"
  touch "$dir/.stoky-ready"
}

setup_wine() {
  [ -f "$cache/wine/.stoky-ready" ] && return 0
  step "wine prefix in $cache/wine"
  rm -rf "$cache/wine" "$cache/wine-home"
  mkdir -p "$cache/wine-home/tmp"
  # shellcheck disable=SC2086 # one word per variable
  env $wine_env WINEDLLOVERRIDES="$wine_dlls" wineboot --init > "$cache/logs/wine.log" 2>&1 ||
    fail_log "wineboot failed" "$cache/logs/wine.log"
  # shellcheck disable=SC2086 # one word per variable
  env $wine_env wineserver -w
  touch "$cache/wine/.stoky-ready"
}

# A minimal Debian 12 without apt sources: the platform run gives copies of
# it each form of sources Debian uses and fetches Pd's source there
# (pd-source.sh), as the set-up does on a fresh system.
setup_minbase() {
  dir="$cache/bookworm-amd64-minbase"
  [ -f "$dir/.stoky-ready" ] && return 0
  log="$cache/logs/bookworm-amd64-minbase.log"
  step "minimal Debian 12 for the check of the set-up in $dir (log: $log)"
  rm -rf "$dir"
  # dpkg-dev, which the set-up installs on the host, unpacks the source.
  debootstrap --variant=minbase --include=dpkg-dev bookworm "$dir" "$mirror" > "$log" 2>&1 ||
    fail_log "debootstrap bookworm amd64 failed" "$log"
  rm -f "$dir/etc/apt/sources.list"
  touch "$dir/.stoky-ready"
}

. "$here/macos/setup-zig.sh"

chroot_packages="puredata-core python3"
setup_part() {
  case $1 in
    host) setup_host ;;
    arm64) make_chroot bookworm arm64 $chroot_packages ;;
    armhf) make_chroot bookworm armhf $chroot_packages ;;
    # Pd 0.55 runs natively there: its tests run under valgrind and gdb too.
    trixie) make_chroot trixie amd64 $chroot_packages puredata64-core valgrind gdb ;;
    windows) setup_windows; setup_wine ;;
    macos) setup_zig ;;
    minbase) setup_minbase ;;
    *) fail "unknown part $1" ;;
  esac
}

[ $# -gt 0 ] || set -- host arm64 armhf trixie windows macos minbase
# The host first (the others need its packages), then the rest side by side.
for part in "$@"; do
  [ "$part" != host ] || setup_part host
done
pids=""
for part in "$@"; do
  [ "$part" = host ] && continue
  setup_part "$part" &
  pids="$pids $!"
done
status=0
for pid in $pids; do
  wait "$pid" || status=1
done
exit $status
