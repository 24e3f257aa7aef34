# The macOS plug-in (cmake/toolchain-macos.cmake): one fat file, stoky~.d_fat,
# with a slice for Apple silicon (arm64, the toolchain's own target) and one
# for Intel Macs (x86_64), each a bundle of its own engine and host object.
# Included by plugin.cmake once stoky_tilde, the arm64 slice, exists.
#
# Zig compiles, and builds the C++ runtime (libc++, libc++abi and its
# compiler support library) for each target; LLVM's ld64.lld links, as
# Apple's linker links a macOS plug-in: a bundle whose Pd symbols are looked
# up in the process when Pd loads it (-undefined dynamic_lookup), linked to
# libSystem alone, exporting only stoky_tilde_setup, for macOS 11 on. Zig's
# own linker exports every symbol, hidden ones included. ld64.lld signs the
# arm64 slice, which Apple silicon requires. log, exp and pow are compiled
# in (stoky_zig_libm), the random values come from the built-in copy of
# glibc's generator (rand_builtin.cpp): a Mac plays what Linux plays.

set(stoky_macos_target_arm64 aarch64-macos.${STOKY_MACOS_MINIMUM})
set(stoky_macos_target_x86_64 x86_64-macos.${STOKY_MACOS_MINIMUM})
set(stoky_libsystem "${STOKY_ZIG_LIB}/libc/darwin/libSystem.11.tbd")

set(CMAKE_CXX_CREATE_SHARED_MODULE "${STOKY_LD64} <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")

# Links the plug-in TARGET as the bundle for ARCH.
function(stoky_macos_slice target arch)
  stoky_zig_runtime(${stoky_macos_target_${arch}} runtime)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/slices/${arch}"
    LINK_DEPENDS "${runtime};${stoky_libsystem}")
  target_link_options(${target} PRIVATE
    "SHELL:-arch ${arch}"
    "SHELL:-platform_version macos ${STOKY_MACOS_MINIMUM} ${STOKY_MACOS_MINIMUM}"
    -bundle -undefined dynamic_lookup -exported_symbol _stoky_tilde_setup -dead_strip
    # Stripped: no debug map (it would name the build's object files), no
    # local symbols.
    -S -x
    ${runtime} ${stoky_libsystem})
endfunction()

stoky_macos_slice(stoky_tilde arm64)
stoky_zig_libm(stoky_tilde ${stoky_macos_target_arm64})

stoky_add_engine(stoky_engine_x86_64 ${STOKY_RAND})
stoky_add_plugin(stoky_tilde_x86_64 stoky_engine_x86_64 "${CMAKE_BINARY_DIR}/slices/x86_64")
foreach(target stoky_engine_x86_64 stoky_tilde_x86_64)
  target_compile_options(${target} PRIVATE -target ${stoky_macos_target_x86_64})
endforeach()
stoky_macos_slice(stoky_tilde_x86_64 x86_64)
stoky_zig_libm(stoky_tilde_x86_64 ${stoky_macos_target_x86_64})

# The fat file, where Pd looks for it.
set(STOKY_FAT_PLUGIN "${CMAKE_BINARY_DIR}/pd/stoky~${STOKY_PLUGIN_SUFFIX}")
add_custom_command(OUTPUT "${STOKY_FAT_PLUGIN}"
  COMMAND "${STOKY_LIPO}" -create "$<TARGET_FILE:stoky_tilde>" "$<TARGET_FILE:stoky_tilde_x86_64>"
    -output "${STOKY_FAT_PLUGIN}"
  DEPENDS stoky_tilde stoky_tilde_x86_64
  VERBATIM)
add_custom_target(stoky_tilde_fat ALL DEPENDS "${STOKY_FAT_PLUGIN}")
