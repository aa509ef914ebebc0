// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SettingsTestSupport.h"

#include "seal/SealKeyFile.h"

#include <QFile>
#include <QStandardPaths>

#include <csignal>

namespace kelvo::settingstest {

bool PrivateHome::enter()
{
    if (!m_dir.isValid())
        return false;
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        .startsWith(m_dir.path());
}

QString PrivateHome::configFile() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kelvo/myini.ini");
}

QString PrivateHome::keyFile() const
{
    return sealkeyfile::path();
}

QString fixture(const QString &name)
{
    return QStringLiteral(KELVO_TEST_DATA_DIR "/settings/") + name;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void limitFileSizeAndDie(rlim_t bytes)
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit size{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &size);
}

} // namespace kelvo::settingstest
