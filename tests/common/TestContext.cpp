// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TestContext.h"

#include <QDir>
#include <QFile>

namespace kelvo::test {

TestContext::TestContext(const QString &serviceRoot)
    : AppContext(serviceRoot, ProgramFolder::path())
{}

void TestContext::renewProgramFolder()
{
    m_renewed = std::make_unique<ProgramFolder>();
    setProgramDir(m_renewed->path());
}

QString TestContext::iniPath() const
{
    return QDir(programDir()).filePath(QStringLiteral("myini.ini"));
}

bool TestContext::iniExists() const
{
    return QFile::exists(iniPath());
}

} // namespace kelvo::test
