# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Pieces of bench/run-all: the screen, the demo service, the client and the yardsticks."""
