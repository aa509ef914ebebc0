// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "net/ProxyCredentials.h"
#include "service/Texts.h"

#include <QFuture>
#include <QString>

class QWidget;

namespace kelvo {

// What a page's script asks for: alert() shows a text with OK; confirm() asks OK or Cancel;
// prompt() asks for a line of text, OK or Cancel.
enum class PageDialogKind
{
    Alert,
    Confirm,
    Prompt,
};

struct PageDialogAnswer
{
    bool accepted = false; // OK (an alert's only button counts as OK)
    QString text;          // a prompt's line, as the user left it
};

// The modal boxes of the program, in front of a window. kelvo_gui presents them on the screen;
// tests answer them instead of a person.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;

    // A message with an OK button only, no icon, the program's title as caption.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // The one other kind: an information icon and a caption of its own.
    virtual void information(QWidget *parent, const QString &text, const QString &caption) = 0;
    // A question with two buttons; no is the default (Enter, Escape and the close box). True
    // when the user pressed yes.
    virtual bool question(QWidget *parent, const QString &text, const QString &yes,
                          const QString &no) = 0;
    // A question and a message that the program puts for a page (the layer of the service's
    // old pages): as question() and message(), but like a page's box each holds only the window
    // it stands in front of, and a close of that window still closes it (the question as no).
    // Presenters without boxes of their own answer through question() and message().
    virtual bool pageQuestion(QWidget *parent, const QString &text, const QString &yes,
                              const QString &no)
    {
        return question(parent, text, yes, no);
    }
    virtual void pageMessage(QWidget *parent, const QString &text) { message(parent, text); }
    // Where to save a download: a file dialog opening in folder with fileName proposed. The
    // path chosen, or empty when the user cancelled.
    virtual QString savePath(QWidget *parent, const QString &folder, const QString &fileName) = 0;
    // A proxy ("host:port") asks for a user name and password: a box that does not wait for
    // them, in front of parent (null: the active window). The answer comes later, nothing when
    // the user cancelled. Unless a presenter shows one, nobody is asked and the answer is
    // nothing.
    virtual QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(QWidget *parent,
                                                                            const QString &proxy)
    {
        (void)parent;
        (void)proxy;
        return QtFuture::makeReadyFuture(std::optional<ProxyCredentials>());
    }
    // A box that a page's script asks for, under a caption of its own (Texts::PageDialogCaption)
    // with OK and Cancel; the page's text is shown as plain text, never read as markup. Escape
    // and the close box cancel. Presenters that show no such box of their own answer through
    // message() and question(), a prompt as cancelled.
    virtual PageDialogAnswer pageDialog(QWidget *parent, PageDialogKind kind, const QString &text,
                                        const QString &defaultText)
    {
        switch (kind) {
        case PageDialogKind::Alert:
            message(parent, text);
            return {true, {}};
        case PageDialogKind::Confirm:
            return {question(parent, text, Texts::OkButton, Texts::CancelButton), {}};
        case PageDialogKind::Prompt:
            break;
        }
        return {false, defaultText};
    }
};

} // namespace kelvo
