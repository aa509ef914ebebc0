// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvo {

class BrowserEngine;
class BrowserPage;
class ModalPageDialog;

// The idioms of the old embedded browser for the pages of the service's own origin
// (PageCompat.js, at the creation of every document of the page). The script itself adds nothing
// to a document of another origin. What it needs the program for comes through prompt() with a
// token of this page's (answer()): reading the clipboard after the user's yes, once a page; a
// page of the service in a modal window; the note that bookmarks are the desktop browser's.
// Nothing else is answered, and nothing for another origin.
class PageCompat : public QObject
{
    Q_OBJECT
public:
    // Installs itself on page, which owns it.
    PageCompat(BrowserEngine &engine, BrowserPage *page);

    // The page is a dialog's: its window.dialogArguments, as JSON text (a null text: none).
    void setDialogArguments(const QString &json);

    // A call of the page's script: its answer, or nothing when message is none of ours (a
    // prompt of the page's own).
    std::optional<QString> answer(const QUrl &securityOrigin, const QString &message,
                                  const QString &payload);

    // The dialog that the page opened, while it is open.
    ModalPageDialog *dialog() const;

    // The origin of an address, as a page's location.origin reads it.
    static QString originOf(const QUrl &url);

private:
    void install();
    void pageStarted();
    QString readClipboard();
    void noteFavorites();
    void openDialog(const QString &payload);
    QWidget *boxParent() const;

    BrowserEngine &m_engine;
    BrowserPage *m_page;
    QString m_token;
    QString m_origin; // the service's, as installed
    std::optional<QString> m_dialogArguments;
    enum class ClipboardRead
    {
        NotAsked,
        Allowed,
        Refused,
    };
    ClipboardRead m_clipboardRead = ClipboardRead::NotAsked; // for the page shown
    bool m_favoritesNoted = false;                           // for the page shown
    QPointer<ModalPageDialog> m_dialog;
};

} // namespace kelvo
