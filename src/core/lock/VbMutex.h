// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

namespace kelvo {

// The error code that tells a second copy that the name is taken.
constexpr int ERROR_ALREADY_EXISTS = 183;

struct KELVO_CORE_EXPORT MutexResult
{
    int handle = 0;    // 0 when nothing was taken
    int lastError = 0; // 0, ERROR_ALREADY_EXISTS, or an errno value of the failed step
};

// A named per-user lock that lives exactly as long as this process: an exclusive flock on a
// file in the user's runtime folder. The kernel drops it when the process ends, however it
// ends, so a file left by a dead copy never blocks the next one. The handle is never closed.
KELVO_CORE_EXPORT MutexResult CreateMutexA(const QString &name);

// A look at the name without taking it: whether another process holds it now. Creates nothing
// and keeps nothing, so it never makes a copy that takes the name later fail. True also when
// no trusted folder exists, as nothing can then be told.
KELVO_CORE_EXPORT bool MutexNameTaken(const QString &name);

// The folder that holds the lock files: $XDG_RUNTIME_DIR when it is a private folder of this
// user, otherwise a private per-user folder (0700) under the temporary folder. Empty when
// neither can be trusted.
KELVO_CORE_EXPORT QString mutexFolder();

} // namespace kelvo
