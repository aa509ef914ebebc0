# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# skin kit
target_sources(kelvo_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SkinH.h ${CMAKE_CURRENT_LIST_DIR}/SkinH.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinFile.h ${CMAKE_CURRENT_LIST_DIR}/SkinFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinTheme.h ${CMAKE_CURRENT_LIST_DIR}/SkinTheme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinColour.h ${CMAKE_CURRENT_LIST_DIR}/SkinColour.cpp
)
