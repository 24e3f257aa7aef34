# Cross-build for macOS 11 and later, on Apple silicon and on Intel Macs, with
# Zig's C++ compiler (cmake/zig.cmake) and LLVM's tools from Debian (llvm,
# lld-16). The plug-in is one fat file with an arm64 and an x86_64 slice
# (cmake/macos.cmake); Pd's own headers and flext's are the build machine's,
# the same on every system.
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

set(CMAKE_SYSTEM_NAME Darwin)
# Darwin 20 is macOS 11.
set(CMAKE_SYSTEM_VERSION 20)
# The first slice; cmake/macos.cmake adds the other.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(STOKY_MACOS_MINIMUM 11.0)
# Zig holds the C headers of macOS 11 and later only.
set(CMAKE_CXX_FLAGS_INIT "-target aarch64-macos.${STOKY_MACOS_MINIMUM}")

# No Apple SDK here: Zig brings the headers and libSystem's symbol list.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)

# Mach-O archives with their symbol index, and the linker of the plug-in.
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
# LLD 16: earlier ones copy the DWARF unwind tables (__eh_frame) unrelocated
# and point the compact unwind entries of the functions that need them at
# the first; an exception thrown through such a function then finds no way
# out, and the process ends.
find_program(STOKY_LD64 NAMES ld64.lld-16 REQUIRED)
find_program(STOKY_LIPO NAMES llvm-lipo-14 llvm-lipo REQUIRED)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
