# Private-profile file and the per-user secret seal.
target_sources(kelvo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PrivateProfile.h ${CMAKE_CURRENT_LIST_DIR}/PrivateProfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegularFile.h ${CMAKE_CURRENT_LIST_DIR}/RegularFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SealKeyFile.h ${CMAKE_CURRENT_LIST_DIR}/SealKeyFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SealKeyring.h ${CMAKE_CURRENT_LIST_DIR}/SealKeyring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SealKeys.h ${CMAKE_CURRENT_LIST_DIR}/SealKeys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretSeal.h ${CMAKE_CURRENT_LIST_DIR}/SecretSeal.cpp
)
