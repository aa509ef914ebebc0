// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>

namespace kelvo {

// Where a library of the system may be opened from, in order: the folder it was found in when
// this program was built, then the loader's system folders. Always by an absolute path: a search
// by name would also look where a RUNPATH or LD_LIBRARY_PATH points, and an empty entry there is
// the current folder, whose copy would run its code in this process.
inline QList<QByteArray> systemLibraryFolders(const QByteArray &builtFrom)
{
    QList<QByteArray> folders;
    const auto add = [&folders](const QByteArray &folder) {
        if (folder.startsWith('/') && !folders.contains(folder))
            folders.append(folder);
    };
    add(builtFrom);
    const QByteArray architecture = KELVO_LIBRARY_ARCHITECTURE;
    if (!architecture.isEmpty()) {
        add("/usr/lib/" + architecture);
        add("/lib/" + architecture);
    }
    for (const char *folder : {"/usr/lib64", "/lib64", "/usr/lib", "/lib"})
        add(folder);
    return folders;
}

} // namespace kelvo
