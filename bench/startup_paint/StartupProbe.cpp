// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Preloaded (LD_PRELOAD) into a Qt Widgets program. Environment:
//   KELVO_PROBE_T0       CLOCK_MONOTONIC in ns taken by the launcher just before it started us
//   KELVO_PROBE_MODE     "paint": report first_paint_ms and end
//                        "signin": then wait KELVO_PROBE_TYPING_MS (as a user typing), fill
//                        the sign-in window with KELVO_PROBE_USER / KELVO_PROBE_PASS, click
//                        its sign-in area and report click_to_start_page_ms when the main
//                        frame's content view has loaded its first page, and the longest
//                        stall of the event loop between first paint and click (stall_ms);
//                        on the way click_to_frame_ms (sign-in reply, frame's load, shown)
//                        and click_to_load_started_ms
// Always: linked_ms (libraries loaded and bound), appN_ms (N-th application object made).
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double msSince(qint64 t)
{
    return double(nowNs() - t) / 1e6;
}

[[noreturn]] void report(const char *name, double ms)
{
    std::fprintf(stderr, "%s %.1f\n", name, ms);
    std::fflush(stderr);
    ::_exit(0);
}

QWidget *child(QWidget *window, const char *className, const QString &accessibleName)
{
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->inherits(className) && w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

} // namespace

class StartupProbe : public QObject
{
    Q_OBJECT
public:
    explicit StartupProbe(QObject *parent) : QObject(parent) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow()) {
            m_painted = true;
            m_window = static_cast<QWidget *>(watched);
            // Runs once this paint has been flushed to the screen.
            QMetaObject::invokeMethod(this, &StartupProbe::painted, Qt::QueuedConnection);
        }
        if (m_clicked && !m_frameShown && event->type() == QEvent::Show &&
            watched->inherits("kelvo::MainForm")) {
            m_frameShown = true;
            std::fprintf(stderr, "click_to_frame_ms %.1f\n", msSince(m_clickNs));
        }
        if (m_clicked && !m_connected && watched->inherits("QWebEngineView") &&
            watched->objectName() == QLatin1String("browser")) {
            m_connected = true;
            connect(watched, SIGNAL(loadFinished(bool)), this, SLOT(loaded(bool)));
            connect(watched, SIGNAL(loadStarted()), this, SLOT(started()));
        }
        return false;
    }

private slots:
    void painted()
    {
        const double firstPaint = double(nowNs() - qgetenv("KELVO_PROBE_T0").toLongLong()) / 1e6;
        if (qgetenv("KELVO_PROBE_MODE") != "signin")
            report("first_paint_ms", firstPaint);
        std::fprintf(stderr, "first_paint_ms %.1f\n", firstPaint);
        m_lastTick = nowNs();
        m_ticker.setInterval(1);
        connect(&m_ticker, &QTimer::timeout, this, &StartupProbe::tick);
        m_ticker.start();
        QTimer::singleShot(qEnvironmentVariableIntValue("KELVO_PROBE_TYPING_MS"), this,
                           &StartupProbe::signIn);
    }

    void tick()
    {
        const qint64 now = nowNs();
        m_stallMs = qMax(m_stallMs, double(now - m_lastTick) / 1e6);
        m_lastTick = now;
    }

    void signIn()
    {
        m_ticker.stop();
        std::fprintf(stderr, "stall_ms %.1f\n", m_stallMs);
        auto *uname =
            qobject_cast<QLineEdit *>(child(m_window, "QLineEdit", QStringLiteral("用户名")));
        auto *upass =
            qobject_cast<QLineEdit *>(child(m_window, "QLineEdit", QStringLiteral("密码")));
        auto *button = qobject_cast<QAbstractButton *>(
            child(m_window, "QAbstractButton", QStringLiteral("登录")));
        if (!uname || !upass || !button)
            report("no_sign_in_window", 0);
        uname->setText(QString::fromLocal8Bit(qgetenv("KELVO_PROBE_USER")));
        upass->setText(QString::fromLocal8Bit(qgetenv("KELVO_PROBE_PASS")));
        QTimer::singleShot(20000, this, [] { report("timed_out", 0); });
        m_clicked = true;
        m_clickNs = nowNs();
        // The sign-in waits for its reply inside; the main frame is shown before it returns.
        button->click();
    }

    void started() { std::fprintf(stderr, "click_to_load_started_ms %.1f\n", msSince(m_clickNs)); }

    void loaded(bool ok)
    {
        report(ok ? "click_to_start_page_ms" : "start_page_failed_ms", msSince(m_clickNs));
    }

private:
    bool m_painted = false;
    bool m_clicked = false;
    bool m_connected = false;
    bool m_frameShown = false;
    QWidget *m_window = nullptr;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_clickNs = 0;
    double m_stallMs = 0;
};

static void installProbe()
{
    // Every application object gets one: the client makes a plain one first, for its options.
    static int count = 0;
    std::fprintf(stderr, "app%d_ms %.1f\n", ++count,
                 double(nowNs() - qgetenv("KELVO_PROBE_T0").toLongLong()) / 1e6);
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new StartupProbe(app));
}
Q_COREAPP_STARTUP_FUNCTION(installProbe)

// After the dynamic linker has loaded and bound every library, before the program's own code.
__attribute__((constructor)) static void loaded()
{
    // Not into the browser's helper processes.
    ::unsetenv("LD_PRELOAD");
    std::fprintf(stderr, "linked_ms %.1f\n",
                 double(nowNs() - qgetenv("KELVO_PROBE_T0").toLongLong()) / 1e6);
}

#include "StartupProbe.moc"
