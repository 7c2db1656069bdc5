# Run by the installation: builds the caches desktops read, of the types of files and of the
# entries that open them, in the share folder it installed into, when their tools are there. An
# installation staged for a package (DESTDIR) is left alone: the system's triggers build them
# where the package is installed.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
endif()
set(share "${KORVANE_INSTALL_DATADIR}")
if(NOT IS_ABSOLUTE "${share}")
    set(share "${CMAKE_INSTALL_PREFIX}/${share}")
endif()
foreach(step "update-mime-database;mime" "update-desktop-database;applications")
    list(GET step 0 tool)
    list(GET step 1 folder)
    # The installation's scripts share one scope: a name of theirs may be set already.
    unset(korvane_register_tool)
    find_program(korvane_register_tool ${tool} NO_CACHE)
    if(NOT korvane_register_tool)
        continue()
    endif()
    message(STATUS "Registering: ${share}/${folder}")
    execute_process(COMMAND "${korvane_register_tool}" "${share}/${folder}" RESULT_VARIABLE failed)
    if(failed)
        message(WARNING "${tool} ${share}/${folder} failed (${failed}): desktops may not know exchange files yet")
    endif()
endforeach()
