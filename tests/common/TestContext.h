// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AppContext.h"
#include "service/BuildInfo.h"

#include <QTemporaryDir>

namespace kelvo::test {

// A program folder of the test's own, so "myini.ini" lands there; made before the context.
class ProgramFolder
{
public:
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// An application context for a test: its own program folder and the build's service root.
class TestContext : private ProgramFolder, public AppContext
{
public:
    explicit TestContext(const QString &serviceRoot = BuiltInServiceRoot());

    // A fresh program folder (and so no remembered file), for the next test function.
    void renewProgramFolder();
    QString iniPath() const;
    bool iniExists() const;

private:
    std::unique_ptr<ProgramFolder> m_renewed;
};

} // namespace kelvo::test
