// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEngine.h"

#include "AppContext.h"
#include "BrowserEnvironment.h"
#include "BrowserLogging.h"
#include "BrowserProfile.h"
#include "CertificateTrust.h"
#include "ExternalLinks.h"
#include "lock/SingleInstanceLock.h"
#include "MessagePresenter.h"
#include "service/Texts.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

#include <utility>

namespace kelvo {
namespace {

const QString WarmUpClaim = BrowserEngine::warmUpClaim();
constexpr int WatchIntervalMs = 500;
// A warm copy notices a copy that signs in within its watch interval; one that is stuck (stopped,
// say) is not waited for longer than this. Looked at this often meanwhile.
constexpr int HandOverMs = 3000;
constexpr int HandOverPollMs = 20;
// What a closing copy waits at most for the browser to close the profile's files.
constexpr int CloseFilesMs = 5000;
// How many looks in a row, HandOverPollMs apart, must find the closed profile's files closed.
constexpr int QuietPolls = 5;

// This process's open files under any of folders.
QStringList openFilesUnder(const QStringList &folders)
{
    QStringList open;
    if (folders.isEmpty())
        return open;
    const QString fds = QStringLiteral("/proc/self/fd/");
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds + fd);
        for (const QString &folder : folders) {
            if (target.startsWith(folder + QLatin1Char('/')))
                open << target;
        }
    }
    return open;
}

} // namespace

BrowserEngine::BrowserEngine(AppContext &context, QObject *parent)
    : QObject(parent), m_context(context)
{
    // Made before the browser's first object, the engine starts here, quiet, and trusting
    // nothing of its own. It reads its switches (put in the environment before the program had
    // a second thread) then and never again, so they go from there at once.
    quietBrowserStart();
    keepBrowserTrustToTheStore();
    QWebEngineProfile::defaultProfile();
    browserEngineStarted();
    m_anotherCopyWatch.setInterval(WatchIntervalMs);
    connect(&m_anotherCopyWatch, &QTimer::timeout, this, [this] {
        // Another copy that signs in meanwhile opens the profile in its main frame.
        if (m_context.singleInstanceLock().isHeldElsewhere(Texts::AppTitle))
            letGoOfWarmProfile();
    });
    m_handOverPoll.setInterval(HandOverPollMs);
    connect(&m_handOverPoll, &QTimer::timeout, this, &BrowserEngine::checkHandOver);
    m_closePoll.setInterval(HandOverPollMs);
    connect(&m_closePoll, &QTimer::timeout, this, &BrowserEngine::checkFilesClosed);
}

BrowserEngine::~BrowserEngine()
{
    // Pages go before their profile.
    m_warmPage.reset();
}

BrowserProfile &BrowserEngine::profile()
{
    m_profileInUse = true;
    if (!m_profile)
        m_profile = std::make_unique<BrowserProfile>(m_context);
    return *m_profile;
}

void BrowserEngine::whenProfileReady(QObject *receiver, std::function<void()> ready)
{
    if (m_profile || !m_context.singleInstanceLock().isHeldElsewhere(WarmUpClaim)) {
        ready();
        return;
    }
    m_profileWaiters.append({receiver, std::move(ready)});
    if (!m_handOverPoll.isActive()) {
        qCDebug(lcBrowser) << "waiting for the copy that warmed the profile to let go of it";
        m_handOverDeadline.setRemainingTime(HandOverMs);
        m_handOverPoll.start();
    }
}

void BrowserEngine::checkHandOver()
{
    const bool held = m_context.singleInstanceLock().isHeldElsewhere(WarmUpClaim);
    if (held && !m_handOverDeadline.hasExpired())
        return;
    m_handOverPoll.stop();
    if (held)
        qCWarning(lcBrowser) << "the copy that warmed the profile has not let go of it within"
                             << HandOverMs << "ms; opening it all the same";
    else
        qCDebug(lcBrowser) << "the copy that warmed the profile has let go of it";
    const QList<ProfileWaiter> waiters = std::exchange(m_profileWaiters, {});
    for (const ProfileWaiter &waiter : waiters) {
        if (waiter.receiver)
            waiter.ready();
    }
}

void BrowserEngine::closeProfile(std::function<void()> closed)
{
    endWarmUp();
    if (closed)
        m_profileClosed = std::move(closed);
    if (m_closePoll.isActive()) {
        // A closing runs already, on the same folders: it lets go of the claim and reports.
        m_profile.reset();
        return;
    }
    m_closingFolders = m_profile ? m_profile->folders() : QStringList();
    m_profile.reset();
    // Right after the profile has gone, the browser still holds its databases and caches: it
    // closes them in the next turns of the event loop.
    m_closeDeadline.setRemainingTime(CloseFilesMs);
    m_quietPolls = 0;
    if (m_closingFolders.isEmpty())
        checkFilesClosed();
    else
        m_closePoll.start();
}

void BrowserEngine::checkFilesClosed()
{
    const QStringList open = openFilesUnder(m_closingFolders);
    // The browser's last writes (a file written whole through a temporary one) may come a few
    // turns after everything else has closed: the folders must stay quiet for a while.
    m_quietPolls = open.isEmpty() ? m_quietPolls + 1 : 0;
    if (!m_closingFolders.isEmpty() && m_quietPolls < QuietPolls && !m_closeDeadline.hasExpired())
        return;
    m_closePoll.stop();
    m_quietPolls = 0;
    m_closingFolders.clear();
    if (!open.isEmpty())
        qCWarning(lcBrowser) << "the closed profile still holds" << open.size()
                             << "files, a copy started now may find them in use";
    // A copy that signs in now waits for no warm profile of ours, unless one was made anew
    // meanwhile.
    if (!m_profile)
        m_context.singleInstanceLock().release(WarmUpClaim);
    if (auto closed = std::exchange(m_profileClosed, {}))
        closed();
}

bool BrowserEngine::mayWarmPersistentProfile()
{
    // Not while our own closed profile is still closing its files.
    if (m_closePoll.isActive())
        return false;
    SingleInstanceLock &lock = m_context.singleInstanceLock();
    if (lock.isHeldElsewhere(Texts::AppTitle) || lock.isHeldElsewhere(WarmUpClaim) ||
        lock.take(WarmUpClaim) != SingleInstanceLock::Result::Taken)
        return false;
    // Looked at again after the claim: a copy that signs in takes the name first and then
    // looks at the claim, so one of the two always sees the other.
    if (lock.isHeldElsewhere(Texts::AppTitle)) {
        lock.release(WarmUpClaim);
        return false;
    }
    return true;
}

bool BrowserEngine::warmUp()
{
    if (m_warmPage || m_profileInUse)
        return warmProfile() != nullptr;
    if (mayWarmPersistentProfile()) {
        if (!m_profile)
            m_profile = std::make_unique<BrowserProfile>(m_context);
        m_warmPage = std::make_unique<QWebEnginePage>(m_profile->profile());
        m_anotherCopyWatch.start();
    } else {
        m_offTheRecord = std::make_unique<QWebEngineProfile>();
        m_warmPage = std::make_unique<QWebEnginePage>(m_offTheRecord.get());
    }
    m_warmPage->load(QUrl(QStringLiteral("about:blank")));
    return warmProfile() != nullptr;
}

BrowserProfile *BrowserEngine::warmProfile() const
{
    return m_anotherCopyWatch.isActive() ? m_profile.get() : nullptr;
}

void BrowserEngine::endWarmUp()
{
    m_anotherCopyWatch.stop();
    m_warmPage.reset();
    m_offTheRecord.reset();
}

void BrowserEngine::letGoOfWarmProfile()
{
    if (!m_profileInUse)
        emit warmProfileLetGo();
    endWarmUp();
    // Its files close, so that the copy that signed in has them alone; then the claim goes.
    if (!m_profileInUse)
        closeProfile();
}

void BrowserEngine::offerProgramAddress(QWidget *parent, const QUrl &url)
{
    if (m_asking)
        return;
    m_asking = true;
    const QPointer<QWidget> window = parent ? parent->window() : nullptr;
    // Not inside the browser's own call: the box waits for the user in an event loop.
    QTimer::singleShot(0, this, [this, window, url] {
        const bool open = m_context.messages().question(window, ProgramAddressQuestion(url),
                                                        OpenButton, CancelButton);
        m_asking = false;
        if (open)
            QDesktopServices::openUrl(url);
    });
}

} // namespace kelvo
