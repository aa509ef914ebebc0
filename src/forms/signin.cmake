# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# sign-in and sign-up windows
target_sources(kelvo_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Login.h ${CMAKE_CURRENT_LIST_DIR}/Login.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegUser.h ${CMAKE_CURRENT_LIST_DIR}/RegUser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SignInLayout.h
    ${CMAKE_CURRENT_LIST_DIR}/PictureForm.h ${CMAKE_CURRENT_LIST_DIR}/PictureForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClickArea.h ${CMAKE_CURRENT_LIST_DIR}/ClickArea.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToggleLabel.h ${CMAKE_CURRENT_LIST_DIR}/ToggleLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextBox.h ${CMAKE_CURRENT_LIST_DIR}/TextBox.cpp
)
