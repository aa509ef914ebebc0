// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "MessagePresenter.h"
#include "net/NetworkSession.h"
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

// A presenter for a network session's proxy questions alone: any other box is a fault of the
// test that uses it.
class ProxyQuestionsOnly : public MessagePresenter
{
public:
    void message(QWidget *, const QString &text) override { unexpected(text); }
    void information(QWidget *, const QString &text, const QString &) override { unexpected(text); }
    bool question(QWidget *, const QString &text, const QString &, const QString &) override
    {
        unexpected(text);
        return false;
    }
    QString savePath(QWidget *, const QString &, const QString &fileName) override
    {
        unexpected(fileName);
        return {};
    }

private:
    [[noreturn]] static void unexpected(const QString &what)
    {
        qFatal("a box that only proxy questions were expected to show: %s", qPrintable(what));
    }
};

// The box that asks for a proxy's credentials, answered as the test says: at once with these
// credentials or as if the user cancelled, or later, when the test answers what waits.
// Records what it was asked.
class ScriptedProxyCredentials : public ProxyQuestionsOnly
{
public:
    struct Record
    {
        QList<QString> asked;                     // the proxies named, in order
        QList<ProxyCredentialsAnswer> unanswered; // when the box stays open
    };

    ScriptedProxyCredentials(Record &record, std::optional<ProxyCredentials> answer,
                             bool staysOpen = false)
        : m_record(record), m_answer(std::move(answer)), m_staysOpen(staysOpen)
    {}
    QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(QWidget *,
                                                                    const QString &proxy) override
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

// A network session whose proxy questions a ScriptedProxyCredentials answers.
struct SessionAsking : NetworkSession
{
    SessionAsking(CookieJar &jar, ScriptedProxyCredentials::Record &record,
                  std::optional<ProxyCredentials> answer, bool staysOpen = false)
        : NetworkSession(jar), presenter(record, std::move(answer), staysOpen)
    {
        setMessagePresenter(&presenter);
    }
    ScriptedProxyCredentials presenter;
};

} // namespace kelvo::test
