// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A stand-in library that someone left in a folder: when the loader maps it, its constructor
// writes the file KELVO_PLANTED_MARKER names. runpath_planted.sh builds it under the names of
// the program's libraries.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded()
{
    const char *marker = std::getenv("KELVO_PLANTED_MARKER");
    if (marker == nullptr)
        return;
    if (std::FILE *file = std::fopen(marker, "a")) {
        std::fputs("loaded\n", file);
        std::fclose(file);
    }
}

} // namespace
