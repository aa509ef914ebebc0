#include "BrowserEnvironment.h"

#include <QCoreApplication>

#include <unistd.h>

namespace kelvo {

void prepareBrowserEnvironment()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace kelvo
