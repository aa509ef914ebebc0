// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace kelvo::settingstest {

// A home folder of the test's own, so that the configuration and data folders (and the key
// file in them) start empty and are gone afterwards.
class PrivateHome
{
public:
    bool enter();
    QString configFile() const; // the fallback "myini.ini"
    QString keyFile() const;

private:
    QTemporaryDir m_dir;
};

QString fixture(const QString &name);
QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

// From here on, any write past `bytes` into a file kills the process (SIGXFSZ, no core dump).
void limitFileSizeAndDie(rlim_t bytes);

} // namespace kelvo::settingstest
