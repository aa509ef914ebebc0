// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QUrl>

class QWebEngineProfile;

namespace kelvo {

class BrowserEngine;
class BrowserView;

// A page of the service in a modal window of its own (showModalDialog): its view fills the
// window, whose caption is the page's title; the page's window.close() closes it, and it goes
// when closed. Its parent is the view of the page that asked, so it goes with that view too.
class ModalPageDialog : public QDialog
{
    Q_OBJECT
public:
    // arguments: the page's window.dialogArguments as JSON text (a null text: none); size: the
    // client size asked for, within what the screen shows (nothing asked: a size of ours).
    ModalPageDialog(BrowserEngine &engine, QWebEngineProfile *profile, const QUrl &url,
                    const QString &arguments, QSize size, QWidget *parent);

    BrowserView *view() const { return m_view; }

    static constexpr QSize DefaultSize{500, 400};
    static constexpr QSize MinimumSize{120, 80};

private:
    BrowserView *m_view;
};

} // namespace kelvo
