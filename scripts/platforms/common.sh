# shellcheck shell=sh disable=SC2034,SC2154 # sourced: its variables serve its callers, which set $here
# Shared by the set-up scripts of the platform run: the cache folder and
# the ways into it.
# Its caller has set $here to the folder of this file.
# shellcheck source=scripts/common.sh
. "$here/../common.sh"
cache=${STOKY_PLATFORMS_CACHE:-/var/cache/stoky-platforms}
# The presets of the platforms find Pd for Windows and the chroots here.
export STOKY_PLATFORMS_CACHE="$cache"
mirror=${STOKY_DEBIAN_MIRROR:-http://deb.debian.org/debian}
keyring=${STOKY_DEBIAN_KEYRING:-/usr/share/keyrings/debian-archive-keyring.gpg}
# Wine keeps its prefix, everything it would put in a home folder and its
# server's folder (in /tmp otherwise) in the cache; it makes no menu entries.
wine_env="WINEPREFIX=$cache/wine HOME=$cache/wine-home XDG_CONFIG_HOME=$cache/wine-home/.config \
XDG_DATA_HOME=$cache/wine-home/.local/share XDG_CACHE_HOME=$cache/wine-home/.cache \
TMPDIR=$cache/wine-home/tmp WINEDEBUG=-all,err+all"
wine_dlls="winemenubuilder.exe,winealsa.drv,winepulse.drv,wineoss.drv=d"

step() { echo "== $*"; }
fail() { echo "platforms: $*" >&2; exit 1; }
# Fails with the end of the log that tells why.
fail_log() { # MESSAGE LOG
  if [ -s "$2" ]; then
    echo "platforms: the end of $2:" >&2
    tail -n 30 "$2" | sed 's/^/  /' >&2
  fi
  fail "$1 (log: $2)"
}
# debootstrap, chroot, mount and apt-get need root: say so before anything.
need_root() {
  [ "$(id -u)" -eq 0 ] ||
    fail "needs root (debootstrap, chroot, mount and apt-get): run it as root, e.g. sudo $0"
}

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

# Runs a command in the chroot DIR (see in-chroot.sh).
in_chroot() { # DIR COMMAND...
  "$here/in-chroot.sh" "$@"
}
