#!/bin/sh
# Checks the set-up's fetch of Pd's source (pd-source.sh) on fresh Debian 12
# systems whose apt sources take each of the forms Debian uses: a deb822
# file with Signed-By (as in Debian's container and cloud images), the same
# with deb-src enabled, and a one-line sources.list. For each, a copy of a
# minimal Debian 12 (made once in the cache) fetches the source, and then
# its /etc must be as it was and its own apt-get update must still work.
# Needs root.
#
#   check-pd-source.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/platforms/common.sh
. "$here/common.sh"
need_root
base="$cache/bookworm-amd64-minbase"
log="$cache/logs/bookworm-amd64-minbase.log"
mkdir -p "$cache/logs"
if [ ! -f "$base/.stoky-ready" ]; then
  step "minimal Debian 12 for the check of the set-up in $base (log: $log)"
  rm -rf "$base"
  # dpkg-dev, which the set-up installs on the host, unpacks the source.
  debootstrap --variant=minbase --include=dpkg-dev bookworm "$base" "$mirror" > "$log" 2>&1 ||
    fail_log "debootstrap bookworm amd64 failed" "$log"
  rm -f "$base/etc/apt/sources.list"
  touch "$base/.stoky-ready"
fi

deb822() { # TYPES
  printf 'Types: %s\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' "$1" "$mirror" "$keyring"
}
work=$(mktemp -d "$cache/check-XXXXXX")
trap 'rm -rf "$work"' EXIT
for case in deb822 deb822-deb-src one-line; do
  dir="$work/$case"
  cp -a "$base" "$dir"
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
  case $case in
    deb822) deb822 deb > "$dir/etc/apt/sources.list.d/debian.sources" ;;
    deb822-deb-src) deb822 "deb deb-src" > "$dir/etc/apt/sources.list.d/debian.sources" ;;
    one-line) printf 'deb %s bookworm main\ndeb-src %s bookworm main\n' "$mirror" "$mirror" \
      > "$dir/etc/apt/sources.list" ;;
  esac
  etc_state "$dir/etc" > "$work/$case.before"
  in_chroot "$dir" sh "$here/pd-source.sh" /var/tmp/pd-source /var/tmp/apt > "$work/$case.log" 2>&1 ||
    fail_log "$case sources: the fetch of Pd's source failed" "$work/$case.log"
  ls -d "$dir"/var/tmp/pd-source/puredata-*/src/m_pd.h > /dev/null 2>&1 ||
    fail_log "$case sources: no Pd source tree after the fetch" "$work/$case.log"
  etc_state "$dir/etc" > "$work/$case.after"
  if ! cmp -s "$work/$case.before" "$work/$case.after"; then
    diff "$work/$case.before" "$work/$case.after" | sed 's/^/  /' >&2
    fail "$case sources: the fetch of Pd's source changed /etc (above)"
  fi
  in_chroot "$dir" apt-get update > "$work/$case.update.log" 2>&1 ||
    fail_log "$case sources: apt-get update fails after the fetch of Pd's source" "$work/$case.update.log"
  grep -q -E '^(W|E):' "$work/$case.update.log" &&
    fail_log "$case sources: apt-get update warns after the fetch of Pd's source" "$work/$case.update.log"
  rm -rf "$dir"
  echo "set-up on a fresh Debian 12 with $case sources: Pd's source fetched, /etc untouched, apt-get update works"
done
