// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "net/ProxyCredentials.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kelvo {

class AppContext;
class TransferControl;
struct TransferResult;

enum class AccountRequestKind
{
    SignInKind,
    SignUpKind
};

// Ok, Closed, ServerError and Rejected classify a reply body that arrived. Unreachable and
// Abandoned are the client's own outcomes for a transfer that brought no body: Unreachable
// when it failed (the window shows Texts::MsgUnreachable), Abandoned when a newer request on
// the same control took over (the caller ends silently, touching nothing).
enum class AccountReply
{
    Ok,
    Closed,
    ServerError,
    Rejected,
    Unreachable,
    Abandoned
};

KELVO_CORE_EXPORT AccountReply ClassifyAccountReply(const QString &body, AccountRequestKind kind);

// The message the window shows for an outcome; empty where it shows none (a sign-in's Ok,
// Abandoned).
KELVO_CORE_EXPORT QString AccountReplyMessage(AccountReply reply, AccountRequestKind kind);

// The fields of a sign-in or sign-up as its window read them, once, after the events pending at
// the click: untrimmed, as the window uses them after the reply; the request sends them trimmed.
struct KELVO_CORE_EXPORT SignInFields
{
    QString userName;
    QString password;
};

struct KELVO_CORE_EXPORT SignUpFields
{
    QString userName;
    QString password;
    QString contact;
};

// A request on one transfer control, and a child of it: it reports the end of its transfer
// once, from the event loop, and is deleted later, never inside its report. A newer request on
// the same control takes over from the one still waiting there, which ends then; with the
// control (its window closed) it goes, reporting nothing.
class KELVO_CORE_EXPORT ControlRequest : public QObject
{
    Q_OBJECT
protected:
    explicit ControlRequest(TransferControl &transfer);
    // Ends the older request on the control, then starts the transfer of address (cancelling
    // what runs there).
    void start(const QString &address, Initiative initiative);
    // Nothing more reaches this request; it is deleted later.
    void end();
    virtual void transferEnded(const TransferResult &result) = 0;
    // A newer request on the same control took over.
    virtual void takenOver() { end(); }

private:
    enum class Stage
    {
        Ready,
        Running,
        Ended
    };
    TransferControl &m_transfer;
    Stage m_stage = Stage::Ready;
};

// A sign-in or sign-up. finished() comes once: with the reply, or with Abandoned from inside the
// call of a newer request on the same control that takes over.
class KELVO_CORE_EXPORT AccountRequest final : public ControlRequest
{
    Q_OBJECT
public:
    AccountRequest(TransferControl &transfer, AccountRequestKind kind);
    void send(const QString &address) { start(address, Initiative::User); }

signals:
    void finished(kelvo::AccountReply reply);

protected:
    void transferEnded(const TransferResult &result) override;
    void takenOver() override;

private:
    void report(AccountReply reply);

    AccountRequestKind m_kind;
};

// Sign-in and sign-up on the window's own control: what runs there is cancelled, the address
// composed of the trimmed fields and the request sent. The window reads its fields after the
// events pending at the click, and connects to the request's finished().
KELVO_CORE_EXPORT AccountRequest *SignIn(const AppContext &context, TransferControl &transfer,
                                         const SignInFields &fields);
KELVO_CORE_EXPORT AccountRequest *SignUp(const AppContext &context, TransferControl &transfer,
                                         const SignUpFields &fields);
// The heartbeat names the context's signed-in user; a call while an earlier heartbeat still
// runs on the same control sends none and reports nothing. ended runs once the transfer has
// ended, with whether the service answered at all: a reply of any kind came, where a transfer
// that failed or timed out brought none.
KELVO_CORE_EXPORT void SendHeartbeat(const AppContext &context, TransferControl &transfer,
                                     std::function<void(bool answered)> ended = {});
// The quit notice shows and reports no failure: ended runs once its transfer has ended,
// answered or not.
KELVO_CORE_EXPORT void SendQuitNotice(const AppContext &context, TransferControl &transfer,
                                      std::function<void()> ended = {});

// Trimming as the client does it everywhere: blanks (U+0020) only, at both ends.
KELVO_CORE_EXPORT QString TrimBlanks(const QString &text);

} // namespace kelvo
