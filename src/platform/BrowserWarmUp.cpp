#include "BrowserWarmUp.h"

#include "BrowserProfile.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

namespace kelvo::BrowserWarmUp {
namespace {

std::shared_ptr<BrowserProfile> s_profile;
QWebEnginePage *s_page = nullptr;

} // namespace

void start()
{
    if (s_page)
        return;
    s_profile = BrowserProfile::acquire();
    s_page = new QWebEnginePage(s_profile->profile());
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
    delete s_page;
    s_page = nullptr;
    s_profile.reset();
}

} // namespace kelvo::BrowserWarmUp
