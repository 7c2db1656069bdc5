# cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DFOLDER=... -P build-package.cmake: the Debian
# package of the build tree, alone in FOLDER, where the package tests read it.
file(REMOVE_RECURSE "${FOLDER}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
