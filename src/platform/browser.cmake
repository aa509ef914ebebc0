# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Browser rules that only the content view and the news strip use (kelvo_web).
target_sources(kelvo_web PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DownloadPolicy.h ${CMAKE_CURRENT_LIST_DIR}/DownloadPolicy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExternalLinks.h ${CMAKE_CURRENT_LIST_DIR}/ExternalLinks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserActions.h ${CMAKE_CURRENT_LIST_DIR}/UserActions.cpp
)
