target_sources(kelvo_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MainForm.h ${CMAKE_CURRENT_LIST_DIR}/MainForm.cpp
)
