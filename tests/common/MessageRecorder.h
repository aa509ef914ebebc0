// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "net/ProxyCredentials.h"

#include <functional>
#include <optional>

namespace kelvo {
class AppContext;
}

namespace kelvo::test {

// One box as the program asked for it. The caption is what the presenter shows for it: the
// program's title for a message and a question (ScreenMessages, tst_screenmessages).
struct MessageBoxCall
{
    enum Kind
    {
        Message,
        Information,
        Question,
        Page, // a page's alert, confirm or prompt: OK only, or OK and Cancel
    };
    Kind kind = Message;
    QString text;
    QString caption;
    QStringList buttons;   // a question's: yes, then no; a page's: OK (then Cancel)
    QString defaultButton; // a question's no; a page's Cancel (an alert's OK)
};

struct SaveDialogCall
{
    QString folder;
    QString fileName;
};

// Answers every box of a context at once, as a person pressing OK (or the default button)
// would, and keeps what it showed. While it lives it is the context's presenter.
class MessageRecorder
{
public:
    explicit MessageRecorder(AppContext &context);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList texts() const;
    const QList<MessageBoxCall> &shown() const { return m_shown; }
    const QList<SaveDialogCall> &saveDialogs() const { return m_saveDialogs; }

    // Runs while the box is up, before it is answered.
    void onBox(std::function<void(const MessageBoxCall &)> callback)
    {
        m_onBox = std::move(callback);
    }
    // Answers questions: the text of the button pressed (empty: the default).
    void onQuestion(std::function<QString(const MessageBoxCall &)> answer)
    {
        m_onQuestion = std::move(answer);
    }
    // Answers save dialogs: the path chosen (empty: cancelled, as without an answer).
    void onSaveDialog(std::function<QString(const SaveDialogCall &)> answer)
    {
        m_onSaveDialog = std::move(answer);
    }
    // The proxies ("host:port") whose box asked for credentials, in order.
    const QStringList &proxyQuestions() const { return m_proxyQuestions; }
    // Answers them, at once: the credentials given, or nothing (cancelled, as without an
    // answer).
    void
    onProxyCredentials(std::function<std::optional<ProxyCredentials>(const QString &proxy)> answer)
    {
        m_onProxyCredentials = std::move(answer);
    }

private:
    class Presenter;
    void record(const MessageBoxCall &call);
    QString answer(const MessageBoxCall &call);
    QString choosePath(const SaveDialogCall &call);
    std::optional<ProxyCredentials> giveCredentials(const QString &proxy);

    AppContext &m_context;
    QList<MessageBoxCall> m_shown;
    QList<SaveDialogCall> m_saveDialogs;
    std::function<void(const MessageBoxCall &)> m_onBox;
    std::function<QString(const MessageBoxCall &)> m_onQuestion;
    std::function<QString(const SaveDialogCall &)> m_onSaveDialog;
    QStringList m_proxyQuestions;
    std::function<std::optional<ProxyCredentials>(const QString &)> m_onProxyCredentials;
};

} // namespace kelvo::test
