// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "ProxyCredentials.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>

namespace kelvo {

class MessagePresenter;

// What this run knows of each proxy ("host:port", so two proxies of one host are two): the
// credentials the user gave it, kept in memory and never written anywhere; whether the user
// cancelled its question; whether it has served requests without credentials. A question goes
// to the presenter once per proxy, in a turn of the event loop of its own (never from inside
// the transfer that met the proxy's question), however many transfers and pages wait for its
// answer, and after 取消 only a request of the user's own puts it again.
class KELVO_CORE_EXPORT ProxyCredentialsKeeper : public QObject
{
    Q_OBJECT
public:
    ProxyCredentialsKeeper();
    ~ProxyCredentialsKeeper() override;

    // Who asks the user (not owned); with none, a proxy that asks gets nothing.
    void setPresenter(MessagePresenter *presenter) { m_presenter = presenter; }

    std::optional<ProxyCredentials> known(const QString &proxy) const;
    // The proxy refused them: the next request asks again.
    void forget(const QString &proxy);
    // The user's answer, or what stands for it: the credentials given meanwhile; nothing at
    // once, without a question, for a request the program sends by itself after the user
    // cancelled this proxy's question. Everyone who asks while the question is open waits for
    // the same answer. Cancelled when the keeper goes first.
    QFuture<std::optional<ProxyCredentials>> ask(const QString &proxy, Initiative initiative);

    // The proxy answered a request that carried no credentials of the user's: it asks for
    // none. A 407 that comes through it on a plain request later may be the answer of whatever
    // stands behind it (an origin fishing for the password, which a proxy that passes headers
    // on would hand over): asking then is refused. Not through a tunnel, whose 407 can only be
    // the proxy's own.
    void servedWithoutCredentials(const QString &proxy);
    bool needsNoCredentials(const QString &proxy) const;
    // Whether a plain request's 407 through the proxy may be its own question. Logs, once per
    // proxy, the first it refuses.
    bool mayAskForPlainRequest(const QString &proxy);

private:
    using Question = QPromise<std::optional<ProxyCredentials>>;
    enum class Answered
    {
        Not,       // never asked, or its credentials were refused
        Asking,    // the question is open: question finishes with the answer
        Given,     // credentials holds the user's answer
        Cancelled, // the user cancelled the question
    };
    struct Proxy
    {
        Answered answered = Answered::Not;
        ProxyCredentials credentials;
        std::shared_ptr<Question> question;
        bool servedWithoutCredentials = false;
        bool refusalLogged = false;
    };
    void put(const QString &proxy);
    void answered(const QString &proxy, const std::optional<ProxyCredentials> &answer);

    MessagePresenter *m_presenter = nullptr;
    QHash<QString, Proxy> m_proxies;
};

} // namespace kelvo
