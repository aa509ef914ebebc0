# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Main frame, content view, page catalogue, and the browser pieces that only they use: all
# Qt WebEngine code of the program lives in this list.
target_sources(kelvo_web PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MainForm.h ${CMAKE_CURRENT_LIST_DIR}/MainForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebForm.h ${CMAKE_CURRENT_LIST_DIR}/WebForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageCatalogue.h ${CMAKE_CURRENT_LIST_DIR}/PageCatalogue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserProfile.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserProfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserPage.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserView.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserWarmUp.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/BrowserWarmUp.cpp
)
