// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kelvo::fuzz {

// A broken invariant ends the run, and libFuzzer keeps the input that broke it.
inline void check(bool condition, const char *invariant)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

} // namespace kelvo::fuzz
