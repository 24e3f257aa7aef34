# Shared by the platform scripts: the cache folder and the ways into it.
cache=${STOKY_PLATFORMS_CACHE:-/var/cache/stoky-platforms}
mirror=${STOKY_DEBIAN_MIRROR:-http://deb.debian.org/debian}

step() { echo "== $*"; }
fail() { echo "platforms: $*" >&2; exit 1; }

qemu_for() {
  case $1 in
    arm64) echo qemu-aarch64-static ;;
    armhf) echo qemu-arm-static ;;
    *) fail "no emulator for $1" ;;
  esac
}

# binfmt_misc lets the kernel hand foreign binaries to qemu-user.
enable_binfmt() {
  [ -e /proc/sys/fs/binfmt_misc/status ] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || fail "cannot mount binfmt_misc"
  for q in qemu-aarch64 qemu-arm; do
    [ -e "/proc/sys/fs/binfmt_misc/$q" ] || update-binfmts --enable "$q" || fail "cannot enable $q"
  done
}

# Runs a command in the chroot DIR (see in-chroot.sh; $here is the folder
# of the scripts that source this file).
in_chroot() { # DIR COMMAND...
  "$here/in-chroot.sh" "$@"
}
