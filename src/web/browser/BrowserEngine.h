// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/Texts.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QUrl;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

namespace kelvo {

class AppContext;
class BrowserProfile;

// The browser under the main frame, as the main frame module owns it: the windows' one
// persistent profile, the hidden page that warms the browser up while the user types at the
// sign-in window, and the question before another program opens a page's address. Views and
// pages made with it must go before it.
class BrowserEngine : public QObject
{
    Q_OBJECT
public:
    explicit BrowserEngine(AppContext &context, QObject *parent = nullptr);
    ~BrowserEngine() override;

    AppContext &context() const { return m_context; }

    // The name a copy holds while its sign-in window warms the persistent profile: a second
    // copy at its sign-in window keeps off the profile, and a copy that signs in opens it only
    // after the warm one has let go.
    static QString warmUpClaim() { return Texts::AppTitle + QStringLiteral(" browser"); }

    // The persistent profile of the windows, made when first asked for. Only the copy that
    // holds the single-instance name asks for it (its main frame's load), once
    // whenProfileReady() has said so, and the warm-up of a copy that no other copy stands
    // beside.
    BrowserProfile &profile();
    // Calls ready, for receiver, once profile() may open the persistent profile: at once when
    // it is open already or no other copy warms it; otherwise from the event loop, once the
    // copy whose sign-in window warmed it has let go of it, or after a few seconds at most.
    // That copy lets go when it sees this copy hold the single-instance name, so take the
    // name first. Nothing waits meanwhile: windows paint and take input. Not called once
    // receiver has gone.
    void whenProfileReady(QObject *receiver, std::function<void()> ready);

    // A hidden page on about:blank: it starts the browser engine and its helper process, so
    // the main frame's first page loads at once. It uses the persistent profile only while no
    // other copy runs its main frame or warms that profile; otherwise an off-the-record one,
    // since the persistent profile is not safe in two processes. A warm persistent profile is
    // let go as soon as another copy takes the single-instance name.
    // True when it warmed the persistent profile (warmProfile() gives it until it is let go).
    bool warmUp();
    BrowserProfile *warmProfile() const;
    // The main frame has taken the profile over: the hidden page goes.
    void endWarmUp();
    // The main frame has closed, its views and pages are gone: the persistent profile goes too.
    // closed runs once its files are closed (a few seconds at most, on a timer), so that a copy
    // started then has them alone. Asked for again (a test's next frame), it is made anew.
    void closeProfile(std::function<void()> closed = {});

    // Asks, once the browser's own call has returned, whether the desktop may open an address
    // the browser cannot show itself, and opens it only when the user agrees. While one
    // question is open, further addresses are dropped.
    void offerProgramAddress(QWidget *parent, const QUrl &url);

signals:
    // Another copy signed in: the warm persistent profile goes next, so everything made on
    // it (views and pages) must go now.
    void warmProfileLetGo();

private:
    bool mayWarmPersistentProfile();
    void letGoOfWarmProfile();
    void checkHandOver();
    void checkFilesClosed();

    AppContext &m_context;
    std::unique_ptr<BrowserProfile> m_profile;
    bool m_profileInUse = false; // by this copy's main frame, not only by the warm-up
    std::unique_ptr<QWebEngineProfile> m_offTheRecord;
    std::unique_ptr<QWebEnginePage> m_warmPage;
    QTimer m_anotherCopyWatch;
    bool m_asking = false;
    struct ProfileWaiter
    {
        QPointer<QObject> receiver;
        std::function<void()> ready;
    };
    QList<ProfileWaiter> m_profileWaiters;
    QTimer m_handOverPoll;
    QDeadlineTimer m_handOverDeadline;
    QStringList m_closingFolders;
    std::function<void()> m_profileClosed;
    QTimer m_closePoll;
    QDeadlineTimer m_closeDeadline;
    int m_quietPolls = 0;
};

} // namespace kelvo
