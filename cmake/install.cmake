# `cmake --install build` puts a stoky~/ folder (the plug-in, its help patch,
# the example patches in examples/, README.md with its pictures in docs/,
# CHANGELOG.md and LICENSE) into
# ~/.local/lib/pd/extra, one of the folders where Pd finds objects and their
# help without any path setting. Give -DCMAKE_INSTALL_PREFIX=<dir> (or
# `cmake --install build --prefix <dir>`) to install the folder elsewhere.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/lib/pd/extra"
    CACHE PATH "Folder that receives the stoky~ folder" FORCE)
endif()

install(TARGETS stoky_tilde LIBRARY DESTINATION stoky~)
install(FILES stoky~-help.pd README.md CHANGELOG.md LICENSE DESTINATION stoky~)
file(GLOB stoky_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.pd)
install(FILES ${stoky_examples} DESTINATION stoky~/examples)
# The README's pictures, so that its links hold in the installed folder too.
file(GLOB stoky_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${stoky_pictures} DESTINATION stoky~/docs)

# `cmake --build build --target deken` writes the deken packages (that same
# folder zipped, and the sources) into the build folder.
add_custom_target(deken
  COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/package.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}
  COMMENT "deken packages of stoky~ ${PROJECT_VERSION}"
  VERBATIM)
add_dependencies(deken stoky_tilde)
