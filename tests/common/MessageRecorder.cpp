// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "MessageRecorder.h"

#include "AppContext.h"
#include "MessagePresenter.h"
#include "service/Texts.h"

#include <memory>

namespace kelvo::test {

class MessageRecorder::Presenter final : public MessagePresenter
{
public:
    explicit Presenter(MessageRecorder &recorder) : m_recorder(recorder) {}

    void message(QWidget *, const QString &text) override
    {
        m_recorder.record({MessageBoxCall::Message, text, Texts::AppTitle, {}, {}});
    }
    void information(QWidget *, const QString &text, const QString &caption) override
    {
        m_recorder.record({MessageBoxCall::Information, text, caption, {}, {}});
    }
    bool question(QWidget *, const QString &text, const QString &yes, const QString &no) override
    {
        const MessageBoxCall call{MessageBoxCall::Question, text, Texts::AppTitle, {yes, no}, no};
        m_recorder.record(call);
        return m_recorder.answer(call) == yes;
    }
    QString savePath(QWidget *, const QString &folder, const QString &fileName) override
    {
        return m_recorder.choosePath({folder, fileName});
    }
    QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(QWidget *,
                                                                    const QString &proxy) override
    {
        return QtFuture::makeReadyFuture(m_recorder.giveCredentials(proxy));
    }
    PageDialogAnswer pageDialog(QWidget *, PageDialogKind kind, const QString &text,
                                const QString &defaultText) override
    {
        const bool alert = kind == PageDialogKind::Alert;
        const QStringList buttons = alert ? QStringList{Texts::OkButton}
                                          : QStringList{Texts::OkButton, Texts::CancelButton};
        const MessageBoxCall call{MessageBoxCall::Page, text, Texts::PageDialogCaption, buttons,
                                  buttons.last()};
        m_recorder.record(call);
        const bool ok = m_recorder.answer(call) == Texts::OkButton;
        return {ok, ok && kind == PageDialogKind::Prompt ? defaultText : QString()};
    }

private:
    MessageRecorder &m_recorder;
};

MessageRecorder::MessageRecorder(AppContext &context) : m_context(context)
{
    m_context.setMessagePresenter(std::make_unique<Presenter>(*this));
}

MessageRecorder::~MessageRecorder()
{
    m_context.setMessagePresenter(nullptr);
}

void MessageRecorder::record(const MessageBoxCall &call)
{
    // The refusal of a second copy (by its sign-in window or its main frame) ends the process
    // at once with exit code 0, which would pass for success: make it a failure instead.
    if (call.text == Texts::MsgAlreadyRunning)
        qFatal("the main frame refused to load as a second copy");
    m_shown.append(call);
    if (m_onBox) {
        const auto callback = m_onBox; // it may replace itself
        callback(call);
    }
}

QString MessageRecorder::answer(const MessageBoxCall &call)
{
    const QString pressed = m_onQuestion ? m_onQuestion(call) : QString();
    return pressed.isEmpty() ? call.defaultButton : pressed;
}

QString MessageRecorder::choosePath(const SaveDialogCall &call)
{
    m_saveDialogs.append(call);
    return m_onSaveDialog ? m_onSaveDialog(call) : QString();
}

std::optional<ProxyCredentials> MessageRecorder::giveCredentials(const QString &proxy)
{
    m_proxyQuestions << proxy;
    return m_onProxyCredentials ? m_onProxyCredentials(proxy) : std::nullopt;
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const MessageBoxCall &call : m_shown)
        out << call.text;
    return out;
}

} // namespace kelvo::test
