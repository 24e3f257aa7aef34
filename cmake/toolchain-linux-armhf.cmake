# Cross-build for 32-bit ARM Linux, ARMv7 with hardware floating point
# (Debian's crossbuild-essential-armhf; the compiler's default is VFPv3-D16
# without NEON, so single-precision arithmetic keeps IEEE denormals).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# GCC notes that it passes some structures differently since GCC 7.1; the
# plug-in passes none to code built by an older compiler.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
