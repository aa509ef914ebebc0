// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "seal/SecretSeal.h"

#include "KeyringTestSupport.h"
#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace kelvo;

// A Secret Service that takes every call and never answers: a keyring that is locked behind a
// prompt nobody sees, or one that is still starting.
class SilentSecretService : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

class TestSilentKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sealDoesNotWaitLong();

private:
    settingstest::PrivateHome m_home;
    keyringtest::PrivateSessionBus m_bus;
    SilentSecretService m_service;
};

void TestSilentKeyring::initTestCase()
{
    test::prepareEnvironment();
    QVERIFY(m_home.enter());
    // A session bus of the test's own, where only the silent service lives.
    QVERIFY2(m_bus.start(), "dbus-daemon is missing");
    QDBusConnection connection =
        QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("silent"));
    QVERIFY(connection.isConnected());
    QVERIFY(connection.registerVirtualObject(QStringLiteral("/"), &m_service,
                                             QDBusConnection::SubPath));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.secrets")));
}

void TestSilentKeyring::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
}

void TestSilentKeyring::sealDoesNotWaitLong()
{
    int ticks = 0;
    QTimer painter;
    connect(&painter, &QTimer::timeout, this, [&] { ++ticks; });
    painter.start(100);

    SealKeys keys; // one start of the program
    QElapsedTimer clock;
    clock.start();
    const QString sealed = SealedPassword(keys, QStringLiteral("pw"));
    const qint64 waited = clock.elapsed();

    QVERIFY(m_service.calls > 0); // the keyring was asked
    QVERIFY2(waited < 10000, qPrintable(QString::number(waited)));
    QVERIFY(ticks > 0); // the window thread kept running while it waited
    QVERIFY2(sealed.startsWith(QStringLiteral("K1F.")), qPrintable(sealed));
    QCOMPARE(UnsealedPassword(keys, sealed), std::optional<QString>(QStringLiteral("pw")));

    // This process does not ask the silent keyring again: the window that loads after sign-up
    // does not wait a second time.
    const int calls = m_service.calls;
    const QString again = SealedPassword(keys, QStringLiteral("pw2"));
    QVERIFY(again.startsWith(QStringLiteral("K1F.")));
    QCOMPARE(UnsealedPassword(keys, QStringLiteral("K1R.") + again.mid(4)), std::nullopt);
    QTest::qWait(200);
    QCOMPARE(m_service.calls, calls);
}

QTEST_GUILESS_MAIN(TestSilentKeyring)
#include "tst_silentkeyring.moc"
