# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Desktop integration and the Debian package.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kelvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/cn.kelvo.Client.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
    set(icon ${PROJECT_SOURCE_DIR}/src/gui/resources/icons/kelvo-${size}.png)
    if(EXISTS ${icon})
        install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME kelvo.png)
    endif()
endforeach()

# The manual page, the changelog and the copyright file, compressed as Debian wants them
# (gzip -9, no name or time stamp in the header, so the package is reproducible).
find_program(KELVO_GZIP gzip REQUIRED)
set(kelvo_packaging_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kelvo.1.in ${kelvo_packaging_dir}/kelvo.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${kelvo_packaging_dir}/changelog.Debian COPYONLY)
set(kelvo_compressed)
foreach(file kelvo.1 changelog.Debian)
    add_custom_command(OUTPUT ${kelvo_packaging_dir}/${file}.gz
        COMMAND ${KELVO_GZIP} -9nkf ${kelvo_packaging_dir}/${file}
        DEPENDS ${kelvo_packaging_dir}/${file} VERBATIM)
    list(APPEND kelvo_compressed ${kelvo_packaging_dir}/${file}.gz)
endforeach()
add_custom_target(kelvo_package_docs ALL DEPENDS ${kelvo_compressed})
install(FILES ${kelvo_packaging_dir}/kelvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kelvo_packaging_dir}/changelog.Debian.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Each lintian tag that must stay, with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kelvo)

# The Debian revision comes from the changelog's latest entry, whose upstream version must be
# the project's: "kelvo (1.0.0-1) bookworm; urgency=medium".
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog kelvo_changelog_top LIMIT_COUNT 1)
if(NOT kelvo_changelog_top MATCHES "^kelvo \\(([^)]+)-([^)-]+)\\) ")
    message(FATAL_ERROR "packaging/changelog: cannot read the latest entry: ${kelvo_changelog_top}")
endif()
set(kelvo_changelog_version ${CMAKE_MATCH_1})
set(kelvo_debian_revision ${CMAKE_MATCH_2})
if(NOT kelvo_changelog_version STREQUAL PROJECT_VERSION)
    message(WARNING "packaging/changelog ends at ${kelvo_changelog_version}, the project is at "
                    "${PROJECT_VERSION}: add an entry before building the package")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VENDOR "Kelvo")
set(CPACK_PACKAGE_CONTACT "Kelvo desktop team <desktop@kelvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Kelvo stock-picking service")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${kelvo_debian_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browser's helper process, the Chinese font, Qt's own texts in Chinese (message box
# buttons, context menus) and libcurl (opened when the first request nears) are needed at run
# time but linked by nothing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, fonts-wqy-zenhei | fonts-noto-cjk, qt6-translations-l10n, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
include(CPack)
