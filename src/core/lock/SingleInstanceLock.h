// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kelvo {

// Named per-user locks that the program holds while it runs: an exclusive flock on a file in
// the user's runtime folder. The kernel drops a lock when its process ends, however it ends,
// so a file left by a dead copy never blocks the next one. Another user's copy never meets
// ours: each user has a folder of its own, which no other user can make or change.
class KELVO_CORE_EXPORT SingleInstanceLock
{
public:
    enum class Result
    {
        Taken,
        HeldElsewhere, // another process holds the name
        Failed,        // no trusted folder, or the lock file could not be had
    };

    SingleInstanceLock() = default;
    // The names taken are let go with the object; the program keeps it until it ends.
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // Takes the name and keeps it; a name this object holds already counts as taken.
    Result take(const QString &name);
    // Lets go of a name that this object holds: the single-instance name once the main frame
    // has closed, and the program's other names.
    void release(const QString &name);

    // Who holds a name, as a look without taking it can tell.
    enum class Holder
    {
        Nobody,         // free, or held by this object
        AnotherProcess, // another process holds it now
        Unknown,        // no trusted folder, or a lock file that is not ours to look at
    };

    // A look at the name without taking it. Creates nothing and keeps nothing, so it never
    // makes a copy that takes the name later fail.
    Holder holder(const QString &name) const;
    // Whether the name may be held elsewhere: true also when nothing can be told (Unknown).
    bool isHeldElsewhere(const QString &name) const { return holder(name) != Holder::Nobody; }

    // The folder that holds the lock files: $XDG_RUNTIME_DIR when it is a private folder of
    // this user, otherwise "kelvo" in the user's state folder ($XDG_STATE_HOME or
    // ~/.local/state, made 0700), when it is the user's own and open to no one else's writes.
    // Empty when neither can be trusted.
    static QString folder();

private:
    QHash<QByteArray, int> m_held; // lock file -> its open descriptor
};

} // namespace kelvo
