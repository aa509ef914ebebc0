// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRequests.h"

#include "Addresses.h"
#include "AppContext.h"
#include "net/TransferControl.h"
#include "Texts.h"

#include <QCoreApplication>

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
    case TransferStatus::Cancelled:
        return AccountReply::Abandoned;
    case TransferStatus::Failed:
    case TransferStatus::TimedOut:
        break;
    }
    return AccountReply::Unreachable;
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

AccountReply SignIn(const AppContext &context, SignInWindow &window, SentFields *sent)
{
    TransferControl &transfer = window.signInTransfer();
    transfer.cancel();
    QCoreApplication::processEvents();
    const SentFields read{window.userNameText(), window.passwordText(), {}};
    if (sent)
        *sent = read;
    const QString address = ServiceAddress(context, Soft,
                                           {{QStringLiteral("do"), QStringLiteral("login")},
                                            {QStringLiteral("uname"), TrimBlanks(read.userName)},
                                            {QStringLiteral("upass"), TrimBlanks(read.password)}});
    return outcomeOf(transfer.fetch(address), AccountRequestKind::SignInKind);
}

AccountReply SignUp(const AppContext &context, SignUpWindow &window, SentFields *sent)
{
    TransferControl &transfer = window.signUpTransfer();
    transfer.cancel();
    QCoreApplication::processEvents();
    const SentFields read{window.userNameText(), window.passwordText(), window.contactText()};
    if (sent)
        *sent = read;
    const QString address = ServiceAddress(context, Soft,
                                           {{QStringLiteral("do"), QStringLiteral("reg")},
                                            {QStringLiteral("uname"), TrimBlanks(read.userName)},
                                            {QStringLiteral("upass"), TrimBlanks(read.password)},
                                            {QStringLiteral("uinfo"), TrimBlanks(read.contact)}});
    return outcomeOf(transfer.fetch(address), AccountRequestKind::SignUpKind);
}

void SendHeartbeat(const AppContext &context, TransferControl &transfer)
{
    if (transfer.isBusy())
        return;
    transfer.fetch(ServiceAddress(context, Soft,
                                  {{QStringLiteral("do"), QStringLiteral("lasttime")},
                                   {QStringLiteral("uname"), context.signedInUser()}}));
}

void SendQuitNotice(const AppContext &context, TransferControl &transfer)
{
    transfer.fetch(StampedAddress(context, QStringLiteral("quit.asp")));
}

} // namespace kelvo
