# The stoky~ folder: the plug-in, its help patch, the example patches in
# examples/, README.md with the pages and pictures of docs/, CHANGELOG.md
# and LICENSE.
#
# `cmake --install build` puts it into ~/.local/lib/pd/extra, one of the
# folders where Pd finds objects and their help without any path setting.
# Give -DCMAKE_INSTALL_PREFIX=<dir> (or `cmake --install build --prefix
# <dir>`) to install it elsewhere. The build lays out the same files in
# build/pd, so that `pd -path build/pd` finds the object and its help, and
# the examples (whose "declare -path .." names the folder above them) open
# from build/pd/examples as they do from an installed folder.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/lib/pd/extra"
    CACHE PATH "Folder that receives the stoky~ folder" FORCE)
endif()

# Every file of the folder but the plug-in, relative to the sources and to
# the folder alike.
file(GLOB stoky_examples RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/examples/*.pd")
file(GLOB stoky_docs RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/docs/*.md" "${PROJECT_SOURCE_DIR}/docs/*.png")
set(stoky_folder_files stoky~-help.pd README.md CHANGELOG.md LICENSE ${stoky_examples} ${stoky_docs})

if(APPLE)
  install(FILES "${STOKY_FAT_PLUGIN}" DESTINATION stoky~)
else()
  install(TARGETS stoky_tilde LIBRARY DESTINATION stoky~)
endif()
set(stoky_layout "${CMAKE_BINARY_DIR}/pd")
set(stoky_layout_outputs "")
foreach(file ${stoky_folder_files})
  get_filename_component(dir "${file}" DIRECTORY)
  install(FILES "${file}" DESTINATION "stoky~/${dir}")
  add_custom_command(OUTPUT "${stoky_layout}/${file}"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/${file}" "${stoky_layout}/${file}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${file}"
    VERBATIM)
  list(APPEND stoky_layout_outputs "${stoky_layout}/${file}")
endforeach()
add_custom_target(stoky_folder DEPENDS ${stoky_layout_outputs})
add_dependencies(stoky_tilde stoky_folder)

# A file that left the sources leaves build/pd at the next configure (the
# globs above see it go).
file(GLOB_RECURSE stoky_laid_out RELATIVE "${stoky_layout}" "${stoky_layout}/*")
foreach(file ${stoky_laid_out})
  if(NOT file IN_LIST stoky_folder_files AND NOT file STREQUAL "stoky~${STOKY_PLUGIN_SUFFIX}")
    file(REMOVE "${stoky_layout}/${file}")
  endif()
endforeach()

# `cmake --build build --target deken` writes the deken packages (that same
# folder zipped, and the sources) into STOKY_DEKEN_DIR, the build folder by
# default (the platform presets gather theirs in build/platforms/deken).
set(STOKY_DEKEN_DIR "${CMAKE_BINARY_DIR}" CACHE PATH "Folder that receives the deken packages")
set(stoky_deken_platforms "")
foreach(platform ${STOKY_DEKEN_PLATFORM})
  list(APPEND stoky_deken_platforms --platform ${platform})
endforeach()
if(Python3_Interpreter_FOUND)
  add_custom_target(deken
    COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/cmake/deken.py
      --version ${PROJECT_VERSION} ${stoky_deken_platforms} --description ${PROJECT_DESCRIPTION}
      --source ${PROJECT_SOURCE_DIR} --cmake ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${STOKY_DEKEN_DIR}
    COMMENT "deken packages of stoky~ ${PROJECT_VERSION}"
    VERBATIM)
else()
  add_custom_target(deken
    COMMAND ${CMAKE_COMMAND} -E echo "the deken packages need Python 3 (python3), not found"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
add_dependencies(deken stoky_tilde)
if(APPLE)
  add_dependencies(deken stoky_tilde_fat)
endif()
