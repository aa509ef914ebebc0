# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# `format` rewrites every C++ file of the checkout with the committed .clang-format;
# `format-check` only says which lines differ and fails, as ./run-tests does.
add_custom_target(format
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/format.sh
    COMMENT "Formatting the C++ files with .clang-format" VERBATIM USES_TERMINAL)
add_custom_target(format-check
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/format.sh --check
    COMMENT "Checking the C++ files against .clang-format" VERBATIM USES_TERMINAL)
