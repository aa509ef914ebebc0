#pragma once

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineHttpRequest;
class QWebEngineLoadingInfo;

namespace kelvo {

// A page of the service. A page that cannot be reached shows our own notice with a link to
// try again instead of the browser's error page; a page that asks for a new window opens its
// address here, since the client has no other browser window. A link to another program's
// address opens that program only after the user has agreed.
class BrowserPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit BrowserPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // A navigation that the host starts; a notice still pending for an older one is dropped.
    void navigate(const QWebEngineHttpRequest &request);

    // The address whose load failed, while its notice is shown; empty otherwise.
    QUrl failedUrl() const { return m_failedUrl; }
    // Reload, or try the failed address again while its notice is shown.
    void retry();

    static QString unreachableNotice(const QUrl &failed);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);

    QUrl m_failedUrl;
    quint64 m_navigation =
        0; // counts main-frame navigations, so a late notice never hides a newer page
};

} // namespace kelvo
