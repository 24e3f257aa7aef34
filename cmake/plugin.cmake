# The Pd plug-in stoky~.pd_linux: the host object, with flext compiled into it
# (single-threaded, no shared flext library) and the engine linked in.
#
# Only the include path is taken from the system's flext: its pkg-config
# flags and Makefile.flext select the shared, threaded flavour, and the
# pd-lib-builder defaults carry -ffast-math.

find_path(FLEXT_INCLUDE_DIR flext.h PATH_SUFFIXES flext REQUIRED)

add_library(stoky_tilde MODULE src/stoky~.cpp)
set_target_properties(stoky_tilde PROPERTIES
  OUTPUT_NAME "stoky~"
  PREFIX ""
  SUFFIX ".pd_linux"
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/pd")
# flext's inline sources are not warning-clean; as system headers they stay quiet.
target_include_directories(stoky_tilde SYSTEM PRIVATE ${FLEXT_INCLUDE_DIR} ${PD_INCLUDE_DIR})
target_compile_definitions(stoky_tilde PRIVATE
  FLEXT_SYS=2
  FLEXT_INLINE
  STOKY_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  STOKY_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  STOKY_VERSION_PATCH=${PROJECT_VERSION_PATCH})
# GCC still reports one out-of-bounds read inside flext's inlined method map.
target_compile_options(stoky_tilde PRIVATE -Wno-array-bounds)
target_link_libraries(stoky_tilde PRIVATE stoky_engine)

# Export the entry point and nothing else. The inline flext build otherwise
# exports a few hundred symbols, some of them unique symbols that the dynamic
# loader merges across every plug-in in the process; -fvisibility=hidden
# alone would hide the entry point too.
set(STOKY_EXPORT_MAP "${CMAKE_CURRENT_BINARY_DIR}/stoky~.map")
file(WRITE "${STOKY_EXPORT_MAP}" "{\n  global: stoky_tilde_setup;\n  local: *;\n};\n")
target_link_options(stoky_tilde PRIVATE "LINKER:--version-script=${STOKY_EXPORT_MAP}")
set_property(TARGET stoky_tilde APPEND PROPERTY LINK_DEPENDS "${STOKY_EXPORT_MAP}")

# The help patch beside the plug-in, where Pd looks for it: `pd -path
# build/pd` then opens it from a [stoky~] box as the installed folder does.
set(STOKY_HELP_COPY "${CMAKE_BINARY_DIR}/pd/stoky~-help.pd")
add_custom_command(OUTPUT "${STOKY_HELP_COPY}"
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/stoky~-help.pd" "${STOKY_HELP_COPY}"
  DEPENDS "${PROJECT_SOURCE_DIR}/stoky~-help.pd"
  VERBATIM)
add_custom_target(stoky_help DEPENDS "${STOKY_HELP_COPY}")
add_dependencies(stoky_tilde stoky_help)
