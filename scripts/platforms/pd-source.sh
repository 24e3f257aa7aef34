#!/bin/sh
# Fetches Debian 12's source package of Pd into DEST (DEST/puredata-*/)
# through an apt configuration of its own in APT_DIR: its own sources list,
# package lists and archives, whatever the machine's sources say (one-line
# or deb822, deb-src or not). It writes nothing under /etc. Needs dpkg-dev
# (dpkg-source unpacks the package).
#
#   pd-source.sh DEST APT_DIR
set -eu
[ $# -eq 2 ] || { echo "usage: pd-source.sh DEST APT_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/platforms/common.sh
. "$here/common.sh"
dest=$1 apt_dir=$2
rm -rf "$apt_dir" "$dest"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dest"
printf 'deb-src [signed-by=%s] %s bookworm main\n' "$keyring" "$mirror" > "$apt_dir/sources.list"
set -- -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
  -o Dir::Cache::Archives="$apt_dir/cache/archives"
apt-get "$@" update || fail "apt-get update of Pd's source list failed"
cd "$dest"
apt-get "$@" source puredata || fail "apt-get source puredata failed"
