# The Pd plug-in stoky~.pd_linux: the host object, with flext compiled into it
# (single-threaded, no shared flext library) and the engine linked in.
#
# Only the include path is taken from the system's flext: its pkg-config
# flags and Makefile.flext select the shared, threaded flavour, and the
# pd-lib-builder defaults carry -ffast-math.

find_path(FLEXT_INCLUDE_DIR flext.h PATH_SUFFIXES flext REQUIRED)

# Export the entry point and nothing else. The inline flext build otherwise
# exports a few hundred symbols, some of them unique symbols that the dynamic
# loader merges across every plug-in in the process; -fvisibility=hidden
# alone would hide the entry point too.
set(STOKY_EXPORT_MAP "${CMAKE_CURRENT_BINARY_DIR}/stoky~.map")
file(WRITE "${STOKY_EXPORT_MAP}" "{\n  global: stoky_tilde_setup;\n  local: *;\n};\n")

# The plug-in `target`, linked with `engine`, written to `output_dir`.
function(stoky_add_plugin target engine output_dir)
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/src/stoky~.cpp)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "stoky~"
    PREFIX ""
    SUFFIX ".pd_linux"
    LIBRARY_OUTPUT_DIRECTORY "${output_dir}")
  # flext's inline sources are not warning-clean; as system headers they stay quiet.
  target_include_directories(${target} SYSTEM PRIVATE ${FLEXT_INCLUDE_DIR} ${PD_INCLUDE_DIR})
  target_compile_definitions(${target} PRIVATE
    FLEXT_SYS=2
    FLEXT_INLINE
    STOKY_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    STOKY_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    STOKY_VERSION_PATCH=${PROJECT_VERSION_PATCH})
  # GCC still reports one out-of-bounds read inside flext's inlined method map.
  target_compile_options(${target} PRIVATE -Wno-array-bounds)
  target_link_libraries(${target} PRIVATE ${engine})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${STOKY_EXPORT_MAP}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${STOKY_EXPORT_MAP}")
endfunction()

stoky_add_plugin(stoky_tilde stoky_engine "${CMAKE_BINARY_DIR}/pd")

# The help patch beside the plug-in, where Pd looks for it: `pd -path
# build/pd` then opens it from a [stoky~] box as the installed folder does.
set(STOKY_HELP_COPY "${CMAKE_BINARY_DIR}/pd/stoky~-help.pd")
add_custom_command(OUTPUT "${STOKY_HELP_COPY}"
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/stoky~-help.pd" "${STOKY_HELP_COPY}"
  DEPENDS "${PROJECT_SOURCE_DIR}/stoky~-help.pd"
  VERBATIM)
add_custom_target(stoky_help DEPENDS "${STOKY_HELP_COPY}")
add_dependencies(stoky_tilde stoky_help)
