#!/bin/sh
# Installs what building and testing stoky~ needs on Debian 12, if missing.
set -eu
packages="g++ cmake make pkg-config python3 libgtest-dev libbenchmark-dev
  puredata-core puredata-dev pd-flext-dev sox valgrind gdb zip unzip"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
