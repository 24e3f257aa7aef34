#!/bin/sh
# Runs COMMAND in the chroot DIR, inside a private mount namespace where
# /proc, /dev and /tmp are the host's and the clone (and every folder in
# STOKY_CHROOT_BINDS, separated by colons) is seen at its own path, so that
# the paths of patches, plug-ins and recordings are the same inside and out.
# The mounts go away with the command. Needs root.
#
#   in-chroot.sh DIR COMMAND [ARG...]
set -eu
[ $# -ge 2 ] || { echo "usage: in-chroot.sh DIR COMMAND [ARG...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
binds="$root${STOKY_CHROOT_BINDS:+:$STOKY_CHROOT_BINDS}"
dir=$1
shift
exec unshare --mount --propagation private sh -c '
  d=$1 binds=$2
  shift 2
  mount -t proc proc "$d/proc"
  mount --rbind /dev "$d/dev"
  mount --bind /tmp "$d/tmp"
  IFS=:
  for b in $binds; do
    [ -d "$b" ] || continue
    mkdir -p "$d$b"
    mount --bind "$b" "$d$b"
  done
  unset IFS
  exec chroot "$d" "$@"' in-chroot "$dir" "$binds" "$@"
