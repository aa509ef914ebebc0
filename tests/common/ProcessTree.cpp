// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProcessTree.h"

#include <QDir>
#include <QFile>

namespace kelvo::test {

namespace {

QString procPath(qint64 pid, const char *entry)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// "pid (comm) state ppid …": what follows the command's closing parenthesis; comm may hold
// blanks and parentheses of its own.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(procPath(pid, "stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

QList<qint64> allProcesses()
{
    QList<qint64> pids;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 pid = name.toLongLong();
        if (pid > 0)
            pids << pid;
    }
    return pids;
}

} // namespace

qint64 parentOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

QList<qint64> processTree(qint64 root)
{
    QList<qint64> tree{root};
    const QList<qint64> all = allProcesses();
    for (bool grew = true; grew;) {
        grew = false;
        for (const qint64 pid : all) {
            if (!tree.contains(pid) && tree.contains(parentOf(pid))) {
                tree << pid;
                grew = true;
            }
        }
    }
    return tree;
}

QString commandLine(qint64 pid)
{
    QFile cmdline(procPath(pid, "cmdline"));
    return cmdline.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cmdline.readAll())
                                             : QString();
}

bool hasEnded(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.isEmpty() || fields.first() == "Z";
}

bool rendererRunning(qint64 root)
{
    for (const qint64 pid : processTree(root)) {
        if (commandLine(pid).contains(QLatin1String("--type=renderer")))
            return true;
    }
    return false;
}

QStringList openFiles(qint64 pid)
{
    QStringList open;
    const QString fds = procPath(pid, "fd") + QLatin1Char('/');
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System))
        open << QFile::symLinkTarget(fds + fd);
    return open;
}

QStringList openFilesUnder(qint64 pid, const QStringList &folders)
{
    QStringList open;
    for (const QString &target : openFiles(pid)) {
        for (const QString &folder : folders) {
            if (target.startsWith(folder + QLatin1Char('/')))
                open << target;
        }
    }
    return open;
}

} // namespace kelvo::test
