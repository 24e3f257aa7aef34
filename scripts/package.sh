#!/bin/sh
# Writes the deken packages of stoky~:
#
#   stoky~[vX.Y.Z](PLATFORM).dek         the install folder stoky~/, zipped
#   stoky~[vX.Y.Z](PLATFORM).dek.sha256  its SHA-256 digest, bare hex
#   stoky~[vX.Y.Z](PLATFORM).dek.txt     "stoky~", a tab, the description
#   stoky~[vX.Y.Z](Sources).dek          the source tree under stoky~/
#   stoky~[vX.Y.Z](Sources).dek.sha256
#
#   scripts/package.sh                      builds build/ first, writes into it
#   scripts/package.sh BUILD_DIR [OUT_DIR]  packages a built tree (the "deken" target)
#
# PLATFORM is the one BUILD_DIR was configured for, as deken names it
# (Linux-amd64-32, Linux-arm64-32, Linux-armv7-32, Windows-amd64-32,
# Darwin-amd64-32 and Darwin-arm64-32 in one, and Linux-amd64-64 for the Pd
# with 64-bit samples).
# The version is the project's (CMakeLists.txt), read from BUILD_DIR's cache;
# the description is the DESCRIPTION line of the help patch's META.
set -eu
case ${1:-} in -h | --help) sed -n '2,/^set -eu/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }

if [ $# -eq 0 ]; then
  cd "$root"
  # shellcheck source=scripts/common.sh
  . scripts/common.sh
  sh scripts/deps.sh
  cmake --preset native && cmake --build --preset native --target stoky_tilde
  build="$root/build"
else
  build=$(absolute "$1")
fi
out=$(absolute "${2:-$build}")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
description=$(sed -n 's/^#X text [0-9-]* [0-9-]* DESCRIPTION \(.*\), f [0-9]*;$/\1/p' "$root/stoky~-help.pd")
[ -n "$description" ] || { echo "package: no DESCRIPTION in stoky~-help.pd" >&2; exit 1; }
# The platform the plug-in of BUILD_DIR was built for, as deken names it; a
# plug-in for several (the fat one for macOS) names each in turn.
platform=$(sed -n 's/^STOKY_DEKEN_PLATFORM:INTERNAL=//p' "$build/CMakeCache.txt" | sed 's/;/)(/g')
[ -n "$platform" ] || { echo "package: no platform in $build/CMakeCache.txt" >&2; exit 1; }
binary="stoky~[v$version]($platform).dek"
sources="stoky~[v$version](Sources).dek"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
rm -f "$out/$binary" "$out/$binary.sha256" "$out/$binary.txt" "$out/$sources" "$out/$sources.sha256"

# Every file gets the same time stamp (the last commit's, if there is one),
# and the zip lists them in a fixed order without extra attributes: the
# same tree always makes the same package.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}

# The binary package: exactly what `cmake --install --strip` puts into
# stoky~/ (the plug-in without its symbol table and debugging sections).
# binutils' strip writes a PE time stamp into a DLL, SOURCE_DATE_EPOCH's if
# set: 0, as the linker left it (--no-insert-timestamp).
SOURCE_DATE_EPOCH=0 cmake --install "$build" --prefix "$tmp/stage" --strip > "$tmp/install.log"
find "$tmp/stage/stoky~" -exec touch -h -d "@$stamp" {} +
(cd "$tmp/stage" && find stoky~ | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$out/$binary")
sha256sum "$out/$binary" | cut -d ' ' -f 1 | tr -d '\n' > "$out/$binary.sha256"
printf 'stoky~\t%s\n' "$description" > "$out/$binary.txt"

# The source package: the tree as git tracks it at HEAD, or, outside a git
# checkout, every file but the build and output folders.
if git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git -C "$root" archive --format=zip --prefix='stoky~/' -o "$out/$sources" HEAD
  if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "package: note: uncommitted changes are not in $sources" >&2
  fi
else
  ln -s "$root" "$tmp/stoky~"
  (cd "$tmp" && find -L stoky~ \( -path 'stoky~/build*' -o -path 'stoky~/out' -o -name .git \) -prune \
     -o -type f -print | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$out/$sources")
fi
sha256sum "$out/$sources" | cut -d ' ' -f 1 | tr -d '\n' > "$out/$sources.sha256"

echo "deken packages of stoky~ $version in $out:"
echo "  $binary (+ .sha256, .txt)"
echo "  $sources (+ .sha256)"
