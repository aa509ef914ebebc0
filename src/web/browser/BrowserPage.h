// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "MessagePresenter.h"
#include "net/ProxyCredentials.h"
#include "PageDialogGate.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QAuthenticator;
class QWebEngineCertificateError;
class QWebEngineHttpRequest;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;
class QWebEngineNewWindowRequest;

namespace kelvo {

class BrowserEngine;
class PageCompat;
class PageProxyCredentials;
class UserActions;

// A page of the service. A page that cannot be reached shows our own notice with a link to
// try again instead of the browser's error page; a page that asks for a new window opens its
// address here, since the client has no other browser window. A link to another program's
// address opens that program only after the user has agreed. When the page's renderer ends
// abnormally (killed, crashed), the page shows a notice with a link to the address it showed.
// The browser trusts the certificates that the system's store trusts (as the transfers do);
// a page refused for its certificate shows a notice that names its host. A proxy that asks for
// credentials gets those the user gave this run; the page's boxes (alert, confirm, prompt) are
// the program's.
class BrowserPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // Another program's address is offered through the engine.
    BrowserPage(BrowserEngine &engine, QWebEngineProfile *profile, QObject *parent = nullptr);

    // A navigation that the host starts; a notice still pending for an older one is dropped.
    // Unless it tries a page again, it is the user's choice of a page: the page's boxes, shut
    // after a storm of them, show again.
    void navigate(const QWebEngineHttpRequest &request);

    // The address whose load failed, while its notice is shown; empty otherwise.
    QUrl failedUrl() const { return m_failedUrl; }
    // The notice still stands: nothing has been asked of the page since it was shown (a
    // navigation of the host's, a link, a retry), so trying again cannot replace a newer page.
    bool showsNotice() const { return m_noticeStands; }
    // An address of the web (http, https), as against our notices and the browser's own pages.
    static bool isWebAddress(const QUrl &url);
    // Reload, or try the failed address again while its notice is shown (also its link): the
    // user's 重试 or F5, or the program's own retry.
    void retry(Initiative initiative = Initiative::User);
    // The next load is the user's own (a menu choice): a proxy whose question the user
    // cancelled may ask again for it.
    void markNextLoadAsTheUsers() { m_nextLoad = Initiative::User; }
    // Trying again an address that could not be reached asks handler first, which composes it
    // afresh (true) when it is the host's own; otherwise the page loads it again as it was.
    void setRetryHandler(std::function<bool(const QUrl &failed)> handler);

    static QString unreachableNotice(const QUrl &failed);
    static QString untrustedNotice(const QUrl &failed);
    static QString stoppedNotice(const QUrl &shown);

    // Links that the user follows here, and windows that the page asks for, open in target
    // instead (the news strip's, in the content view). userInput tells the user's click from
    // the page's own: what the page opens by itself stays here, as does the notice's own link.
    void setLinkTarget(QWebEnginePage *target, UserActions *userInput);
    // How many times in its life the page loads its address again by itself when its renderer
    // ends abnormally, before it shows the notice; none unless set.
    void setReloadsAfterStop(int count) { m_reloadsAfterStop = count; }

    // The layer for the service's old pages, which calls the program through prompt(); made by
    // the view (PageCompat sets itself).
    PageCompat *compat() const { return m_compat; }
    void setCompat(PageCompat *compat) { m_compat = compat; }

signals:
    // One of our notices has replaced the page (unreachable, refused or stopped) and stands.
    void noticeShown();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;

private:
    BrowserEngine &m_engine;
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void openNewWindow(QWebEngineNewWindowRequest &request);
    void onNavigationRequested(QWebEngineNavigationRequest &request);
    void onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode);
    void onCertificateError(const QWebEngineCertificateError &error);
    void onProxyCredentialsGiven();
    QWidget *dialogParent() const;
    // A page's box through the program's presenter, unless the page asks for them in a storm.
    PageDialogAnswer pageDialog(PageDialogKind kind, const QString &text,
                                const QString &defaultText);
    enum class Notice
    {
        Unreachable,
        Untrusted, // refused for its certificate
        Stopped,
    };
    // Shows the notice for failed, unless a newer navigation has started by then.
    void showNoticeLater(Notice notice, const QUrl &failed);
    void tryAgain(const QUrl &failed, Notice notice, Initiative initiative);
    void leaveNotice();

    QUrl m_failedUrl;
    Notice m_notice = Notice::Unreachable; // the one shown while m_failedUrl is set
    bool m_noticeStands = false;
    bool m_noticeLoading = false; // the notice's own page, until it has ended
    std::function<bool(const QUrl &)> m_retryHandler;
    QUrl m_loadingUrl; // a load under way that has not replaced the page shown yet
    quint64 m_navigation =
        0; // counts main-frame navigations, so a late notice never hides a newer page
    QPointer<QWebEnginePage> m_linkTarget;
    QPointer<UserActions> m_userInput;
    int m_reloadsAfterStop = 0;
    PageProxyCredentials *m_proxyCredentials;
    // Whose our next navigation is; taken by the navigation, and the page's own are never the
    // user's.
    Initiative m_nextLoad = Initiative::Automatic;
    // The view's, for as long as the page is the view's: only navigate() resets it.
    PageDialogGate m_dialogs;
    bool m_tryingAgain = false; // a navigation that tryAgain starts
    // Credentials came while the refused load had not reported its end: it loads again then.
    bool m_retryWhenFailed = false;
    PageCompat *m_compat = nullptr; // a child of the page's
};

} // namespace kelvo
