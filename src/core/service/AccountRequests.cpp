// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRequests.h"

#include "Addresses.h"
#include "net/Inet.h"
#include "SoftConst.h"

#include <QCoreApplication>

namespace kelvo {
namespace {

QString &signedInUser()
{
    static QString user;
    return user;
}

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
        return signUp ? SoftConst::MsgSignUpOk : QString();
    case AccountReply::Closed:
        return signUp ? SoftConst::MsgSignUpClosed : SoftConst::MsgSignInRejected;
    case AccountReply::ServerError:
        return SoftConst::MsgServerError;
    case AccountReply::Rejected:
        return signUp ? SoftConst::MsgSignUpRejected : SoftConst::MsgSignInRejected;
    case AccountReply::Unreachable:
        return SoftConst::MsgUnreachable;
    case AccountReply::Abandoned:
        break;
    }
    return {};
}

AccountReply SignIn(SignInWindow &window, SentFields *sent)
{
    Inet &inet = window.loginInet();
    inet.Cancel();
    QCoreApplication::processEvents();
    const SentFields read{window.unameText(), window.upassText(), {}};
    if (sent)
        *sent = read;
    const QString uname = TrimBlanks(read.uname);
    const QString upass = TrimBlanks(read.upass);
    const QString address = ServiceAddress(Soft, {{QStringLiteral("do"), QStringLiteral("login")},
                                                  {QStringLiteral("uname"), uname},
                                                  {QStringLiteral("upass"), upass}});
    return outcomeOf(inet.OpenURL(address), AccountRequestKind::SignInKind);
}

AccountReply SignUp(SignUpWindow &window, SentFields *sent)
{
    Inet &inet = window.regInet();
    inet.Cancel();
    QCoreApplication::processEvents();
    const SentFields read{window.unameText(), window.upassText(), window.uinfoText()};
    if (sent)
        *sent = read;
    const QString uname = TrimBlanks(read.uname);
    const QString upass = TrimBlanks(read.upass);
    const QString uinfo = TrimBlanks(read.uinfo);
    const QString address = ServiceAddress(Soft, {{QStringLiteral("do"), QStringLiteral("reg")},
                                                  {QStringLiteral("uname"), uname},
                                                  {QStringLiteral("upass"), upass},
                                                  {QStringLiteral("uinfo"), uinfo}});
    return outcomeOf(inet.OpenURL(address), AccountRequestKind::SignUpKind);
}

void SendHeartbeat(Inet &inet1)
{
    if (inet1.isBusy())
        return;
    const QString address =
        ServiceAddress(Soft, {{QStringLiteral("do"), QStringLiteral("lasttime")},
                              {QStringLiteral("uname"), SignedInUser()}});
    inet1.OpenURL(address);
}

void SendQuitNotice(Inet &inetout)
{
    inetout.OpenURL(StampedAddress(QStringLiteral("quit.asp")));
}

QString SignedInUser()
{
    return signedInUser();
}

void setSignedInUser(const QString &uname)
{
    signedInUser() = uname;
}

} // namespace kelvo
