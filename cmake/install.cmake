# `cmake --install build` puts a stoky~/ folder (the plug-in, its help patch,
# README.md and LICENSE) into ~/.local/lib/pd/extra, one of the folders where
# Pd finds objects and their help without any path setting. Give
# -DCMAKE_INSTALL_PREFIX=<dir> (or `cmake --install build --prefix <dir>`)
# to install the folder elsewhere.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/lib/pd/extra"
    CACHE PATH "Folder that receives the stoky~ folder" FORCE)
endif()

install(TARGETS stoky_tilde LIBRARY DESTINATION stoky~)
install(FILES stoky~-help.pd README.md LICENSE DESTINATION stoky~)
