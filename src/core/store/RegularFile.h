// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvo::regularfile {

// Settings and keys are read and written only as regular files of the user's own folders:
// a link, a FIFO, a device or a folder in their place counts as no file, and nothing on the
// far side of a link is ever read, rewritten or given another mode.

enum class Found
{
    File,       // a regular file, read whole
    Missing,    // nothing there
    NotAFile,   // a link, FIFO, device, socket or folder
    Unreadable, // a regular file over the size limit, or one that cannot be read
};

struct KELVO_CORE_EXPORT Contents
{
    Found found = Found::Missing;
    QByteArray bytes; // empty unless found is File
};

// Opens without following a link and without waiting on a FIFO, then looks at what it got.
KELVO_CORE_EXPORT Contents read(const QString &path, qsizetype sizeLimit);

// Replaces whatever stands at path (a link itself, not its target) by a regular file of the
// owner's only, written whole and flushed beside it first. False, with nothing changed, when
// that cannot be done (a folder in the way, a read-only file, no room, no write permission).
KELVO_CORE_EXPORT bool replace(const QString &path, const QByteArray &bytes);

// An advisory lock on a lock file beside path (path + ".lock"), held while it lives. Waits a
// short while for another process's lock at most; isHeld() says whether it got it.
class KELVO_CORE_EXPORT Lock
{
public:
    explicit Lock(const QString &path);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    // Another process held it all the while (as opposed to no lock file being possible here).
    bool wasContended() const { return m_contended; }

private:
    int m_fd = -1;
    bool m_contended = false;
};

} // namespace kelvo::regularfile
