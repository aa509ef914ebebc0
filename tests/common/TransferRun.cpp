// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TransferRun.h"

#include <QSignalSpy>
#include <QTest>

namespace kelvo::test {

TransferResult runTransfer(TransferControl &transfer, const QString &address, int timeoutMs)
{
    QSignalSpy reports(&transfer, &TransferControl::finished);
    transfer.start(address);
    if (!reports.isEmpty() || !reports.wait(timeoutMs) || reports.size() != 1) {
        const QByteArray why = QStringLiteral("the transfer of %1 reported %2 times")
                                   .arg(address)
                                   .arg(reports.size())
                                   .toUtf8();
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return {TransferStatus::Failed, {}};
    }
    return reports.at(0).at(0).value<TransferResult>();
}

} // namespace kelvo::test
