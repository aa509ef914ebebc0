// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "net/ProxyCredentials.h"
#include "net/TransferControl.h"

#include <QList>
#include <QString>

namespace kelvo::test {

// Starts a transfer and waits, serving the event loop, for its one report. A transfer that
// reports nothing in time, or more than once, fails the running test (and comes back as
// Failed).
TransferResult runTransfer(TransferControl &transfer, const QString &address,
                           int timeoutMs = 90000);

// The box that asks for a proxy's credentials, answered as the test says: at once with these
// credentials or as if the user cancelled, or later, when the test answers what waits.
// Records what it was asked.
class ScriptedProxyCredentials : public ProxyCredentialsProvider
{
public:
    struct Record
    {
        QList<QString> asked;     // the proxies named, in order
        QList<Answer> unanswered; // when the box stays open
    };

    ScriptedProxyCredentials(Record &record, std::optional<ProxyCredentials> answer,
                             bool staysOpen = false)
        : m_record(record), m_answer(std::move(answer)), m_staysOpen(staysOpen)
    {}
    QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(const QString &proxy) override
    {
        m_record.asked << proxy;
        auto [question, answer] = openProxyCredentialsQuestion();
        if (m_staysOpen)
            m_record.unanswered << std::move(answer);
        else
            answer(m_answer);
        return question;
    }

private:
    Record &m_record;
    std::optional<ProxyCredentials> m_answer;
    bool m_staysOpen;
};

} // namespace kelvo::test
