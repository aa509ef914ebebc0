# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Window-side platform pieces (kelvo_gui).
target_sources(kelvo_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MessageBox.h ${CMAKE_CURRENT_LIST_DIR}/MessageBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SaveDialog.h ${CMAKE_CURRENT_LIST_DIR}/SaveDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Twips.h ${CMAKE_CURRENT_LIST_DIR}/Twips.cpp
)
