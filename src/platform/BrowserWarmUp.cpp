#include "BrowserWarmUp.h"

#include "BrowserProfile.h"
#include "service/SoftConst.h"
#include "VbMutex.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

namespace kelvo::BrowserWarmUp {
namespace {

// Held by the copy whose sign-in window warms the persistent profile, until that lets go of it:
// a second copy at its sign-in window keeps off the profile, and a copy that signs in opens it
// only after the warm one has let go.
const QString WarmUpClaim = SoftConst::AppTitle + QStringLiteral(" browser");
constexpr int WatchIntervalMs = 500;
// A warm copy notices a copy that signs in within its watch interval; one that is stuck (stopped,
// say) is not waited for longer than this.
constexpr int HandOverMs = 3000;
constexpr int HandOverPollMs = 20;

int s_claim = 0;
std::shared_ptr<BrowserProfile> s_profile;
QWebEngineProfile *s_offTheRecord = nullptr;
QWebEnginePage *s_page = nullptr;
QTimer *s_watch = nullptr;

bool mayUsePersistentProfile()
{
    if (MutexNameTaken(SoftConst::AppTitle) || MutexNameTaken(WarmUpClaim))
        return false;
    const MutexResult claim = CreateMutexA(WarmUpClaim);
    if (claim.lastError != 0)
        return false;
    // Looked at again after the claim: a copy that signs in takes the name first and then
    // looks at the claim, so one of the two always sees the other.
    if (MutexNameTaken(SoftConst::AppTitle)) {
        ReleaseMutexName(WarmUpClaim, claim.handle);
        return false;
    }
    s_claim = claim.handle;
    return true;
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
    if (s_claim) {
        ReleaseMutexName(WarmUpClaim, s_claim);
        s_claim = 0;
    }
}

void awaitOtherCopies()
{
    QDeadlineTimer deadline(HandOverMs);
    while (MutexNameTaken(WarmUpClaim) && !deadline.hasExpired()) {
        QEventLoop pause;
        QTimer::singleShot(HandOverPollMs, &pause, &QEventLoop::quit);
        if (pause.exec(QEventLoop::ExcludeUserInputEvents) != 0)
            return; // the application is quitting
    }
}

} // namespace kelvo::BrowserWarmUp
