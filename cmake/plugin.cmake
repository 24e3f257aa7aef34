# The Pd plug-in: the host object, with flext compiled into it (single-
# threaded, no shared flext library) and the engine linked in.
#
# Only the include path is taken from the system's flext: its pkg-config
# flags and Makefile.flext select the shared, threaded flavour, and the
# pd-lib-builder defaults carry -ffast-math.

find_path(FLEXT_INCLUDE_DIR flext.h PATH_SUFFIXES flext REQUIRED)

# The file name Pd looks for. Every Pd since 0.53 tries the names below
# for its own system and processor (and 0.54 and later the names of the
# form stoky~.linux-amd64-32.so first), so one folder can hold a plug-in
# for each platform side by side. A Pd with 64-bit samples loads only the
# names of the new form, which Pd 0.53 does not know; it has no such Pd.
if(STOKY_PD_FLOATSIZE EQUAL 64)
  if(WIN32)
    set(stoky_suffix ".windows-amd64-64.dll")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(stoky_suffix ".linux-amd64-64.so")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(stoky_suffix ".linux-arm64-64.so")
  endif()
elseif(WIN32)
  set(stoky_suffix ".m_amd64")
elseif(APPLE)
  # One fat file for both processors: every Pd for macOS tries .d_fat first
  # (before .d_amd64 and .d_arm64).
  set(stoky_suffix ".d_fat")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(stoky_suffix ".l_arm64")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(stoky_suffix ".l_arm")
else()
  # x86-64 keeps the name every Pd for Linux has always tried.
  set(stoky_suffix ".pd_linux")
endif()
if(NOT stoky_suffix)
  message(FATAL_ERROR "No Pd plug-in name known for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR} "
    "with ${STOKY_PD_FLOATSIZE}-bit samples")
endif()
set(STOKY_PLUGIN_SUFFIX "${stoky_suffix}" CACHE STRING "File extension of the Pd plug-in")

# The platform as deken names it in a package's name: system, processor and
# bits of a sample (the target deken passes it to the packager). A package
# that holds several platforms lists each: the fat macOS plug-in serves two.
if(WIN32)
  set(stoky_system Windows)
elseif(APPLE)
  set(stoky_system Darwin)
else()
  set(stoky_system Linux)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(stoky_cpu arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(stoky_cpu armv7)
else()
  set(stoky_cpu amd64)
endif()
set(stoky_platform "${stoky_system}-${stoky_cpu}-${STOKY_PD_FLOATSIZE}")
if(APPLE)
  set(stoky_platform "Darwin-amd64-${STOKY_PD_FLOATSIZE};Darwin-arm64-${STOKY_PD_FLOATSIZE}")
endif()
set(STOKY_DEKEN_PLATFORM "${stoky_platform}" CACHE INTERNAL
  "The platforms in the name of the deken package")

# Export the entry point and nothing else. The inline flext build otherwise
# exports a few hundred symbols, some of them unique symbols that the dynamic
# loader merges across every plug-in in the process; -fvisibility=hidden
# alone would hide the entry point too. A Windows DLL gets the same from a
# module-definition file.
set(STOKY_EXPORT_MAP "${CMAKE_CURRENT_BINARY_DIR}/stoky~.map")
file(WRITE "${STOKY_EXPORT_MAP}" "{\n  global: stoky_tilde_setup;\n  local: *;\n};\n")
set(STOKY_EXPORT_DEF "${CMAKE_CURRENT_BINARY_DIR}/stoky~.def")
file(WRITE "${STOKY_EXPORT_DEF}" "EXPORTS\n  stoky_tilde_setup\n")
if(WIN32)
  find_file(PD_LIBRARY NAMES pd.lib pd.dll HINTS ${PD_LIBRARY_DIR} REQUIRED NO_CMAKE_FIND_ROOT_PATH)
endif()

# The plug-in `target`, linked with `engine`, written to `output_dir`.
function(stoky_add_plugin target engine output_dir)
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/src/stoky~.cpp ${PROJECT_SOURCE_DIR}/src/multichannel.cpp)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "stoky~"
    PREFIX ""
    SUFFIX "${STOKY_PLUGIN_SUFFIX}"
    LIBRARY_OUTPUT_DIRECTORY "${output_dir}")
  # flext's inline sources are not warning-clean; as system headers they stay quiet.
  target_include_directories(${target} SYSTEM PRIVATE ${FLEXT_INCLUDE_DIR} ${PD_INCLUDE_DIR})
  target_compile_definitions(${target} PRIVATE
    FLEXT_SYS=2
    FLEXT_INLINE
    # stoky~ has no attributes: no attribute editor, whose Tcl a Pd without
    # its GUI would print on the console.
    FLEXT_NOATTREDIT
    # flext's allocator (which also serves every new of the plug-in) puts one
    # size_t in front of each block, leaving 32-bit systems only 4-byte
    # alignment where 8-byte atomics and doubles need 8 (ARM faults on them).
    # This flavour puts a second word there: blocks keep the alignment of
    # the memory below them. Its checks run only in flext's debug builds.
    FLEXT_DEBUGMEM
    STOKY_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    STOKY_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    STOKY_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    STOKY_HOMEPAGE_URL="${PROJECT_HOMEPAGE_URL}")
  # GCC still reports one out-of-bounds read inside flext's inlined method map.
  target_compile_options(${target} PRIVATE -Wno-array-bounds)
  # dlsym, for the calls of newer Pds looked up at load (multichannel.cpp).
  target_link_libraries(${target} PRIVATE ${engine} ${CMAKE_DL_LIBS})
  if(WIN32)
    # Pd's functions come from pd.dll (through it or its import library);
    # the C and C++ runtimes are linked in, so the DLL needs nothing beside Pd.
    target_link_libraries(${target} PRIVATE ${PD_LIBRARY})
    # No link time stamp (nor the checksum that follows from it): the same
    # sources give the same DLL.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      "LINKER:--no-insert-timestamp")
    target_sources(${target} PRIVATE "${STOKY_EXPORT_DEF}")
  elseif(NOT APPLE)  # see macos.cmake
    target_link_options(${target} PRIVATE "LINKER:--version-script,${STOKY_EXPORT_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${STOKY_EXPORT_MAP}")
  endif()
endfunction()

stoky_add_plugin(stoky_tilde stoky_engine "${CMAKE_BINARY_DIR}/pd")
if(APPLE)
  include(${CMAKE_CURRENT_LIST_DIR}/macos.cmake)
elseif(STOKY_ZIG_LIBM)
  stoky_zig_libm(stoky_tilde ${STOKY_ZIG_LIBM})  # see toolchain-linux-amd64-zig.cmake
endif()

# build/pd is laid out as the installed stoky~ folder: see install.cmake.
