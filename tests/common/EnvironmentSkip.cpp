// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "EnvironmentSkip.h"

#include <QByteArray>
#include <QTest>

namespace kelvo::test {

bool insideTestSession()
{
    return qgetenv("KELVO_IN_SESSION") == "1";
}

void skipForEnvironment(const char *reason, const char *file, int line)
{
    if (insideTestSession()) {
        const QByteArray message =
            QByteArray("inside the test session nothing may be missing: ") + reason;
        QTest::qFail(message.constData(), file, line);
    } else {
        QTest::qSkip(reason, file, line);
    }
}

} // namespace kelvo::test
