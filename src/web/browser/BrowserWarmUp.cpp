// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserWarmUp.h"

#include "BrowserProfile.h"
#include "lock/VbMutex.h"
#include "service/SoftConst.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

namespace kelvo::BrowserWarmUp {
namespace {

// Held, until the process ends, by the copy whose sign-in window warms the persistent profile:
// a second copy at its sign-in window then keeps off it too.
const QString WarmUpClaim = SoftConst::AppTitle + QStringLiteral(" browser");
constexpr int WatchIntervalMs = 500;

std::shared_ptr<BrowserProfile> s_profile;
QWebEngineProfile *s_offTheRecord = nullptr;
QWebEnginePage *s_page = nullptr;
QTimer *s_watch = nullptr;

bool mayUsePersistentProfile()
{
    return !MutexNameTaken(SoftConst::AppTitle) && !MutexNameTaken(WarmUpClaim) &&
           CreateMutexA(WarmUpClaim).lastError == 0;
}

// Another copy that signs in meanwhile opens the profile in its main frame: let go of it.
void watchForAnotherCopy()
{
    s_watch = new QTimer;
    s_watch->setInterval(WatchIntervalMs);
    QObject::connect(s_watch, &QTimer::timeout, [] {
        if (!MutexNameTaken(SoftConst::AppTitle))
            return;
        s_watch->stop();
        QTimer::singleShot(0, release); // not from inside the timer's own signal
    });
    s_watch->start();
}

} // namespace

void start()
{
    if (s_page)
        return;
    if (mayUsePersistentProfile()) {
        s_profile = BrowserProfile::acquire();
        s_page = new QWebEnginePage(s_profile->profile());
        watchForAnotherCopy();
    } else {
        s_offTheRecord = new QWebEngineProfile;
        s_page = new QWebEnginePage(s_offTheRecord);
    }
    s_page->load(QUrl(QStringLiteral("about:blank")));
    // Registered after the browser engine's own clean-up, so this one runs before it.
    static bool registered = false;
    if (!registered) {
        registered = true;
        qAddPostRoutine(release);
    }
}

void release()
{
    delete s_watch;
    s_watch = nullptr;
    delete s_page;
    s_page = nullptr;
    s_profile.reset();
    delete s_offTheRecord;
    s_offTheRecord = nullptr;
}

} // namespace kelvo::BrowserWarmUp
