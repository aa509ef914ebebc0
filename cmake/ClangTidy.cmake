# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# `tidy` runs clang-tidy (the committed .clang-tidy) over every file this build compiles. It
# first makes what the files include without being compiled itself: each target's moc output
# (the <target>_autogen targets). The export headers are written at configure time.
function(kelvo_add_tidy_target)
    set(generated)
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(automoc ${target} AUTOMOC)
            get_target_property(type ${target} TYPE)
            if(automoc AND NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
                list(APPEND generated ${target}_autogen)
            endif()
        endforeach()
    endwhile()
    add_custom_target(tidy
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/tidy.sh ${PROJECT_BINARY_DIR}
        COMMENT "Running clang-tidy over the files of this build" VERBATIM USES_TERMINAL)
    if(generated)
        add_dependencies(tidy ${generated})
    endif()
endfunction()
kelvo_add_tidy_target()
