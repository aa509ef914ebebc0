# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# Private-profile file and the per-user secret seal.
target_sources(kelvo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PrivateProfile.h ${CMAKE_CURRENT_LIST_DIR}/PrivateProfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegularFile.h ${CMAKE_CURRENT_LIST_DIR}/RegularFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SealKeyFile.h ${CMAKE_CURRENT_LIST_DIR}/SealKeyFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SealKeyring.h ${CMAKE_CURRENT_LIST_DIR}/SealKeyring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SealKeys.h ${CMAKE_CURRENT_LIST_DIR}/SealKeys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretSeal.h ${CMAKE_CURRENT_LIST_DIR}/SecretSeal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretServiceClient.h ${CMAKE_CURRENT_LIST_DIR}/SecretServiceClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretServicePrompt.h ${CMAKE_CURRENT_LIST_DIR}/SecretServicePrompt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretServiceValue.h ${CMAKE_CURRENT_LIST_DIR}/SecretServiceValue.cpp
)
# The keyring is the desktop's Secret Service, spoken to over the session bus.
target_link_libraries(kelvo_core PRIVATE Qt6::DBus)
