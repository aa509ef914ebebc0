#pragma once

#include <QString>

namespace kelvo {

// The error code that tells a second copy that the name is taken.
constexpr int ERROR_ALREADY_EXISTS = 183;

struct MutexResult
{
    int handle = 0;    // 0 when nothing was taken
    int lastError = 0; // 0, ERROR_ALREADY_EXISTS, or an errno value of the failed step
};

// A named per-user lock that lives exactly as long as this process: an exclusive flock on a
// file in the user's runtime folder. The kernel drops it when the process ends, however it
// ends, so a file left by a dead copy never blocks the next one. The handle is never closed.
MutexResult CreateMutexA(const QString &name);

// Lets go of a name that this process took with CreateMutexA, given that call's handle. Only
// for names of the program's own beside the single-instance name, which is never let go.
void ReleaseMutexName(const QString &name, int handle);

// A look at the name without taking it: whether another process holds it now. Creates nothing
// and keeps nothing, so it never makes a copy that takes the name later fail. True also when
// no trusted folder exists, as nothing can then be told.
bool MutexNameTaken(const QString &name);

// The folder that holds the lock files: $XDG_RUNTIME_DIR when it is a private folder of this
// user, otherwise a private per-user folder (0700) under the temporary folder. Empty when
// neither can be trusted.
QString mutexFolder();

} // namespace kelvo
