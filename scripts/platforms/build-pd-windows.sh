#!/bin/sh
# Cross-builds Pd for Windows x86-64 with mingw-w64 from a Pd source tree
# (Debian's own source package) and puts what the tests need into OUT:
#   OUT/bin/pd.com, OUT/bin/pd.dll   Pd's console program, without audio or MIDI drivers
#   OUT/lib/pd.lib                  the import library plug-ins link against
#   OUT/include/m_pd.h
#
#   build-pd-windows.sh SOURCE_DIR OUT_DIR
set -eu
src=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
work="$out/build"
rm -rf "$work"
cp -a "$src" "$work"
cd "$work"
./autogen.sh
./configure --host=x86_64-w64-mingw32 --disable-portaudio --disable-portmidi --disable-asio \
  --disable-locales --disable-fftw --without-wish CFLAGS="-O2"
make -C src -j"${JOBS:-8}"
mkdir -p "$out/bin" "$out/lib" "$out/include"
# pd.com is Pd's console program (the GUI program pd.exe prints nothing).
cp src/pd.com src/pd.dll "$out/bin/"
# pd.dll needs mingw's thread library beside it, as in Pd's own Windows builds.
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$out/bin/"
cp src/pd.lib "$out/lib/"
cp src/m_pd.h "$out/include/"
ls -l "$out/bin" "$out/lib"
