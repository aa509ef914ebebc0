# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# kelvo::build_options: the warnings, and the sanitizers or the fuzzer's coverage where asked
# for, as usage requirements of an INTERFACE target. Every target of the project links it
# PRIVATE, so the flags reach only this project's own code and a target that forgets it is
# found (kelvo_check_build_options) instead of building without its warnings.
add_library(kelvo_build_options INTERFACE)
add_library(kelvo::build_options ALIAS kelvo_build_options)
# Designated initializers leave the other members at their defaults on purpose.
target_compile_options(kelvo_build_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(KELVO_WERROR)
    target_compile_options(kelvo_build_options INTERFACE -Werror)
endif()
if(KELVO_SANITIZE AND KELVO_FUZZ)
    message(FATAL_ERROR "KELVO_SANITIZE and KELVO_FUZZ are two builds: choose one")
endif()
if(KELVO_SANITIZE)
    target_compile_options(kelvo_build_options INTERFACE -fsanitize=address,undefined
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kelvo_build_options INTERFACE -fsanitize=address,undefined)
endif()
if(KELVO_FUZZ)
    # Coverage for the fuzzer to steer by, in every target this build makes.
    target_compile_options(kelvo_build_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(kelvo_build_options INTERFACE -fsanitize=address,undefined)
endif()

# Stops the configuration when a target that compiles code does not link kelvo::build_options.
function(kelvo_check_build_options)
    set(missing)
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
                continue()
            endif()
            get_target_property(links ${target} LINK_LIBRARIES)
            if(NOT "kelvo::build_options" IN_LIST links)
                list(APPEND missing ${target})
            endif()
        endforeach()
    endwhile()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "These targets do not link kelvo::build_options (PRIVATE), so they "
            "would build without the project's warnings and sanitizers: ${missing}")
    endif()
endfunction()
