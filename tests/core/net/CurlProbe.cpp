// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Opens libcurl as the client does and says so: "opened" and each file of libcurl mapped into
// the process, or "failed" and why.
#include "net/CurlLibrary.h"

#include <QFile>

#include <cstdio>

int main()
{
    const kelvo::CurlLibrary library;
    if (!library.api()) {
        std::printf("failed %s\n", qPrintable(library.error()));
        return 1;
    }
    std::printf("opened\n");
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 1;
    QList<QByteArray> files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.contains("libcurl") && !files.contains(line.mid(path)))
            files.append(line.mid(path));
    }
    for (const QByteArray &file : files)
        std::printf("%s\n", file.constData());
    return 0;
}
