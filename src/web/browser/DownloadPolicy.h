// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace kelvo {

class AppContext;
class UserActions;

// Where downloads go unless the user chooses otherwise.
QString DownloadFolder();

// A page's suggested file name as a plain name: no folders, no leading dots or blanks, no
// control or invisible format characters, at most 255 bytes; a name that comes to nothing
// becomes DefaultDownloadName.
QString PlainDownloadName(const QString &suggested);
extern const QString DefaultDownloadName;

// The browser profile's downloads. A download starts only from the user's own action (a click
// or key in the view whose page asks for it, or a save of the page) and only after the user
// has chosen where to save it; the page's name is only a suggestion, reduced to a plain name,
// and the file lands in the folder the user chose. Anything else is refused without a word.
class DownloadPolicy : public QObject
{
    Q_OBJECT
public:
    // The context's presenter asks where to save.
    DownloadPolicy(QWebEngineProfile *profile, UserActions *actions, AppContext &context,
                   QObject *parent = nullptr);

private:
    void onDownloadRequested(QWebEngineDownloadRequest *download);

    UserActions *m_actions;
    AppContext &m_context;
    bool m_asking = false; // a save dialog is open: what pages ask for meanwhile is refused
};

} // namespace kelvo
