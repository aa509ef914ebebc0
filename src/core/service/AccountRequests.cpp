// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRequests.h"

#include "Addresses.h"
#include "AppContext.h"
#include "net/TransferControl.h"
#include "Texts.h"

#include <QObject>

#include <utility>

namespace kelvo {
namespace {

AccountReply outcomeOf(const TransferResult &result, AccountRequestKind kind)
{
    switch (result.status) {
    case TransferStatus::Ok:
        return ClassifyAccountReply(result.body, kind);
    case TransferStatus::TooLarge:
    case TransferStatus::Malformed:
        // The service answered, but with nothing that can be read as a reply.
        return AccountReply::ServerError;
    case TransferStatus::Failed:
    case TransferStatus::TimedOut:
    case TransferStatus::CertificateRefused:
        break;
    }
    return AccountReply::Unreachable;
}

// Whether anything answered: a reply of any kind, even one that could not be read.
bool answered(const TransferResult &result)
{
    switch (result.status) {
    case TransferStatus::Ok:
    case TransferStatus::TooLarge:
    case TransferStatus::Malformed:
        return true;
    case TransferStatus::Failed:
    case TransferStatus::TimedOut:
    case TransferStatus::CertificateRefused:
        break;
    }
    return false;
}

// What one request reports to. It lives on its control and goes with it, so a request whose
// window closed reports nothing; a newer request on the same control takes over from it.
class Receiver : public QObject
{
public:
    explicit Receiver(TransferControl &transfer) : QObject(&transfer) { setObjectName(Name); }

    // Before a new request starts on transfer: the one still waiting there ends.
    static void takeOver(TransferControl &transfer)
    {
        if (auto *older = dynamic_cast<Receiver *>(
                transfer.findChild<QObject *>(Name, Qt::FindDirectChildrenOnly)))
            older->abandon();
    }

protected:
    // The request has ended: nothing more reaches this receiver.
    void end()
    {
        if (QObject *control = parent())
            control->disconnect(this);
        setObjectName(QString());
        deleteLater();
    }
    virtual void abandon() { end(); }

private:
    static inline const QString Name = QStringLiteral("kelvo-request");
};

// A sign-in or sign-up: the reply and the fields it read, or Abandoned.
class AccountRequest final : public Receiver
{
public:
    AccountRequest(TransferControl &transfer, AccountRequestKind kind, AccountReplied replied)
        : Receiver(transfer), m_replied(std::move(replied))
    {
        connect(&transfer, &TransferControl::finished, this,
                [this, kind](const TransferResult &result) { report(outcomeOf(result, kind)); });
    }

    SentFields m_sent;

private:
    void abandon() override { report(AccountReply::Abandoned); }
    void report(AccountReply reply)
    {
        end();
        // Copies: what replied does may outlast this receiver (a modal box, say).
        const SentFields sent = m_sent;
        if (const AccountReplied replied = std::exchange(m_replied, {}))
            replied(reply, sent);
    }

    AccountReplied m_replied;
};

// A heartbeat or quit notice: the end of its transfer.
class PlainRequest final : public Receiver
{
public:
    PlainRequest(TransferControl &transfer, std::function<void(const TransferResult &)> ended)
        : Receiver(transfer)
    {
        connect(&transfer, &TransferControl::finished, this,
                [this, ended = std::move(ended)](const TransferResult &result) {
                    end();
                    if (ended)
                        ended(result);
                });
    }
};

void sendAccountRequest(TransferControl &transfer, AccountRequestKind kind,
                        std::function<QString(SentFields &)> readAndCompose, AccountReplied replied)
{
    Receiver::takeOver(transfer);
    auto *request = new AccountRequest(transfer, kind, std::move(replied));
    // Cancelled now; the fields are read once the events pending now have been handled.
    transfer.startAfterPendingEvents([request, readAndCompose = std::move(readAndCompose)] {
        return readAndCompose(request->m_sent);
    });
}

const QString Soft = QStringLiteral("soft.asp");

} // namespace

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

AccountReply ClassifyAccountReply(const QString &body, AccountRequestKind kind)
{
    const QString text = TrimBlanks(body);
    // Characters, not UTF-16 units: a character outside the BMP counts as one.
    if (text.toUcs4().size() > 2)
        return AccountReply::ServerError;
    if (kind == AccountRequestKind::SignUpKind && text == QLatin1String("pp"))
        return AccountReply::Closed;
    if (text == QLatin1String("ok"))
        return AccountReply::Ok;
    return AccountReply::Rejected;
}

QString AccountReplyMessage(AccountReply reply, AccountRequestKind kind)
{
    const bool signUp = kind == AccountRequestKind::SignUpKind;
    switch (reply) {
    case AccountReply::Ok:
        return signUp ? Texts::MsgSignUpOk : QString();
    case AccountReply::Closed:
        return signUp ? Texts::MsgSignUpClosed : Texts::MsgSignInRejected;
    case AccountReply::ServerError:
        return Texts::MsgServerError;
    case AccountReply::Rejected:
        return signUp ? Texts::MsgSignUpRejected : Texts::MsgSignInRejected;
    case AccountReply::Unreachable:
        return Texts::MsgUnreachable;
    case AccountReply::Abandoned:
        break;
    }
    return {};
}

void SignIn(const AppContext &context, SignInWindow &window, AccountReplied replied)
{
    sendAccountRequest(
        window.signInTransfer(), AccountRequestKind::SignInKind,
        [&context, &window](SentFields &sent) {
            sent = {window.userNameText(), window.passwordText(), {}};
            return ServiceAddress(context, Soft,
                                  {{QStringLiteral("do"), QStringLiteral("login")},
                                   {QStringLiteral("uname"), TrimBlanks(sent.userName)},
                                   {QStringLiteral("upass"), TrimBlanks(sent.password)}});
        },
        std::move(replied));
}

void SignUp(const AppContext &context, SignUpWindow &window, AccountReplied replied)
{
    sendAccountRequest(
        window.signUpTransfer(), AccountRequestKind::SignUpKind,
        [&context, &window](SentFields &sent) {
            sent = {window.userNameText(), window.passwordText(), window.contactText()};
            return ServiceAddress(context, Soft,
                                  {{QStringLiteral("do"), QStringLiteral("reg")},
                                   {QStringLiteral("uname"), TrimBlanks(sent.userName)},
                                   {QStringLiteral("upass"), TrimBlanks(sent.password)},
                                   {QStringLiteral("uinfo"), TrimBlanks(sent.contact)}});
        },
        std::move(replied));
}

void SendHeartbeat(const AppContext &context, TransferControl &transfer,
                   std::function<void(bool answered)> ended)
{
    if (transfer.isBusy())
        return;
    Receiver::takeOver(transfer);
    new PlainRequest(transfer, [ended = std::move(ended)](const TransferResult &result) {
        if (ended)
            ended(answered(result));
    });
    // The program's own: a proxy whose question the user cancelled is not asked again for it.
    transfer.start(ServiceAddress(context, Soft,
                                  {{QStringLiteral("do"), QStringLiteral("lasttime")},
                                   {QStringLiteral("uname"), context.signedInUser()}}),
                   Initiative::Automatic);
}

void SendQuitNotice(const AppContext &context, TransferControl &transfer,
                    std::function<void()> ended)
{
    Receiver::takeOver(transfer);
    new PlainRequest(transfer, [ended = std::move(ended)](const TransferResult &) {
        if (ended)
            ended();
    });
    transfer.start(StampedAddress(context, QStringLiteral("quit.asp")), Initiative::Automatic);
}

} // namespace kelvo
