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

// A heartbeat or quit notice: the end of its transfer.
class PlainRequest final : public ControlRequest
{
public:
    PlainRequest(TransferControl &transfer, std::function<void(const TransferResult &)> ended)
        : ControlRequest(transfer), m_ended(std::move(ended))
    {}
    using ControlRequest::start;

protected:
    void transferEnded(const TransferResult &result) override
    {
        end();
        if (const auto ended = std::exchange(m_ended, {}))
            ended(result);
    }

private:
    std::function<void(const TransferResult &)> m_ended;
};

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

ControlRequest::ControlRequest(TransferControl &transfer) : QObject(&transfer), m_transfer(transfer)
{}

void ControlRequest::start(const QString &address, Initiative initiative)
{
    // The control runs one transfer: the request still waiting on it would hear this one's end.
    for (ControlRequest *older :
         m_transfer.findChildren<ControlRequest *>(Qt::FindDirectChildrenOnly)) {
        if (older != this && older->m_stage == Stage::Running)
            older->takenOver();
    }
    m_stage = Stage::Running;
    connect(&m_transfer, &TransferControl::finished, this, &ControlRequest::transferEnded);
    m_transfer.start(address, initiative);
}

void ControlRequest::end()
{
    m_stage = Stage::Ended;
    m_transfer.disconnect(this);
    deleteLater();
}

AccountRequest::AccountRequest(TransferControl &transfer, AccountRequestKind kind)
    : ControlRequest(transfer), m_kind(kind)
{}

void AccountRequest::transferEnded(const TransferResult &result)
{
    report(outcomeOf(result, m_kind));
}

void AccountRequest::takenOver()
{
    report(AccountReply::Abandoned);
}

void AccountRequest::report(AccountReply reply)
{
    end();
    emit finished(reply);
}

AccountRequest *SignIn(const AppContext &context, TransferControl &transfer,
                       const SignInFields &fields)
{
    auto *request = new AccountRequest(transfer, AccountRequestKind::SignInKind);
    request->send(ServiceAddress(context, Soft,
                                 {{QStringLiteral("do"), QStringLiteral("login")},
                                  {QStringLiteral("uname"), TrimBlanks(fields.userName)},
                                  {QStringLiteral("upass"), TrimBlanks(fields.password)}}));
    return request;
}

AccountRequest *SignUp(const AppContext &context, TransferControl &transfer,
                       const SignUpFields &fields)
{
    auto *request = new AccountRequest(transfer, AccountRequestKind::SignUpKind);
    request->send(ServiceAddress(context, Soft,
                                 {{QStringLiteral("do"), QStringLiteral("reg")},
                                  {QStringLiteral("uname"), TrimBlanks(fields.userName)},
                                  {QStringLiteral("upass"), TrimBlanks(fields.password)},
                                  {QStringLiteral("uinfo"), TrimBlanks(fields.contact)}}));
    return request;
}

void SendHeartbeat(const AppContext &context, TransferControl &transfer,
                   std::function<void(bool answered)> ended)
{
    if (transfer.isBusy())
        return;
    auto *request =
        new PlainRequest(transfer, [ended = std::move(ended)](const TransferResult &result) {
            if (ended)
                ended(answered(result));
        });
    // The program's own: a proxy whose question the user cancelled is not asked again for it.
    request->start(ServiceAddress(context, Soft,
                                  {{QStringLiteral("do"), QStringLiteral("lasttime")},
                                   {QStringLiteral("uname"), context.signedInUser()}}),
                   Initiative::Automatic);
}

void SendQuitNotice(const AppContext &context, TransferControl &transfer,
                    std::function<void()> ended)
{
    auto *request = new PlainRequest(transfer, [ended = std::move(ended)](const TransferResult &) {
        if (ended)
            ended();
    });
    request->start(StampedAddress(context, QStringLiteral("quit.asp")), Initiative::Automatic);
}

} // namespace kelvo
