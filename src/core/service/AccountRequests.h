// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

#include <functional>

namespace kelvo {

class AppContext;
class TransferControl;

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

// What the account requests read from the windows that send them.
class KELVO_CORE_EXPORT SignInWindow
{
public:
    virtual ~SignInWindow() = default;
    virtual TransferControl &signInTransfer() = 0;
    virtual QString userNameText() const = 0;
    virtual QString passwordText() const = 0;
};

class KELVO_CORE_EXPORT SignUpWindow
{
public:
    virtual ~SignUpWindow() = default;
    virtual TransferControl &signUpTransfer() = 0;
    virtual QString userNameText() const = 0;
    virtual QString passwordText() const = 0;
    virtual QString contactText() const = 0;
};

// The field texts as a sign-in or sign-up read them, untrimmed: what follows the reply uses
// these, not what the fields hold by then, since the user may type while the reply is awaited.
struct KELVO_CORE_EXPORT SentFields
{
    QString userName;
    QString password;
    QString contact;
};

// What a sign-in or sign-up reports: the reply, and the fields as the request read them.
using AccountReplied = std::function<void(AccountReply reply, const SentFields &sent)>;

// Sign-in and sign-up on the window's own control, in this order: what runs there is
// cancelled, the window events pending now are handled, then (in the next turn of the event
// loop) the fields are read and trimmed, the address composed and the request sent. replied
// runs at most once: with the reply, from the event loop, or with Abandoned from inside the
// call of a newer request on the same control that takes over. A request whose control was
// cancelled reports nothing but that Abandoned, and nothing at all once the control has gone
// (its window closed), so replied may touch the window.
KELVO_CORE_EXPORT void SignIn(const AppContext &context, SignInWindow &window,
                              AccountReplied replied);
KELVO_CORE_EXPORT void SignUp(const AppContext &context, SignUpWindow &window,
                              AccountReplied replied);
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
