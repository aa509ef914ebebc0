# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Single-instance lock (no widgets).
target_sources(kelvo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/VbMutex.h ${CMAKE_CURRENT_LIST_DIR}/VbMutex.cpp
)
# What the process must set before QApplication for the embedded browser (no WebEngine code).
target_sources(kelvo_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BrowserEnvironment.h ${CMAKE_CURRENT_LIST_DIR}/BrowserEnvironment.cpp
)
