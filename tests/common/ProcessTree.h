// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kelvo::test {

// What /proc tells of a program's processes: the browser's zygotes and renderers below it, the
// files they hold open.

// The parent of pid; -1 when pid is gone.
qint64 parentOf(qint64 pid);
// root and all its descendants, root first.
QList<qint64> processTree(qint64 root);
// The command line, its arguments apart by NUL; empty when pid is gone.
QString commandLine(qint64 pid);
// Ended: gone, or a zombie that nobody has reaped yet (this machine's first process may be slow
// to).
bool hasEnded(qint64 pid);
// A page renderer among root's descendants: its browser has started.
bool rendererRunning(qint64 root);
// What the files pid holds open are, by their paths.
QStringList openFiles(qint64 pid);
// Those in any of folders (or below them).
QStringList openFilesUnder(qint64 pid, const QStringList &folders);

} // namespace kelvo::test
