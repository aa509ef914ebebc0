// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "net/ProxyCredentials.h"

#include <QString>

class QWidget;

namespace kelvo {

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
    // Where to save a download: a file dialog opening in folder with fileName proposed. The
    // path chosen, or empty when the user cancelled.
    virtual QString savePath(QWidget *parent, const QString &folder, const QString &fileName) = 0;
    // A proxy ("host:port") asks for a user name and password: a box that does not wait for
    // them. answer runs once, now or later, with nothing when the user cancelled. Unless a
    // presenter shows one, nobody is asked and the answer is nothing.
    virtual void proxyCredentials(QWidget *parent, const QString &proxy,
                                  ProxyCredentialsProvider::Answer answer)
    {
        (void)parent;
        (void)proxy;
        answer(std::nullopt);
    }
};

} // namespace kelvo
