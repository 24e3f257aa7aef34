# The Linux x86-64 plug-in built by the compiler of the macOS build, so that
# the compiler, its C++ library and its math are tested on the project's
# code in a Pd that runs here: Zig's clang with its libc++ (linked in),
# against glibc 2.36 as Debian 12 has it. As in the macOS plug-in, the
# random values come from the built-in copy of glibc's generator, log, exp
# and pow are compiled in (STOKY_ZIG_LIBM, see zig.cmake), and the other
# math functions that Zig's compiler support library holds come from there
# rather than from glibc.
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(stoky_zig_target x86_64-linux-gnu.2.36)
# An explicit target: the baseline x86-64 processor, not this machine's.
set(CMAKE_CXX_FLAGS_INIT "-target ${stoky_zig_target}")
set(STOKY_RAND builtin CACHE STRING "The random stream: the built-in copy of glibc's generator")
stoky_zig_runtime(${stoky_zig_target} stoky_zig_runtime)
list(FILTER stoky_zig_runtime INCLUDE REGEX "/libcompiler_rt\\.a$")
# Before the C library on the link line, so that it serves first.
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "${stoky_zig_runtime}")
# Compiled against musl's own headers: glibc's declare some of musl's
# internal names otherwise.
set(STOKY_ZIG_LIBM x86_64-linux-musl)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
