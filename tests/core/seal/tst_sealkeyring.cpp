// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "seal/SecretSeal.h"
#include "store/RememberedSignIn.h"

#include "EnvironmentSkip.h"
#include "KeyringTestSupport.h"
#include "SettingsTestSupport.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>
#include <sodium.h>

using namespace kelvo;

// Runs inside a session bus with an unlocked keyring.
class TestSealKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sealIsUnderTheKeyringsKey();
    void keyFileSealStillUnseals();
    void storeKeepsTheKeyringSeal();
    void anotherProcessFindsTheKey();

private:
    settingstest::PrivateHome m_home;
    // A program start of its own for each test: no key is held from the one before.
    std::unique_ptr<SealKeys> m_keys;
};

// The attributes under which earlier versions stored the key through QtKeychain, and under
// which it still lives: "secret-tool" finds it the way any program of this user can.
static const QStringList KeyAttributes{
    QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"),
    QStringLiteral("server"),     QStringLiteral("kelvo"),
    QStringLiteral("user"),       QStringLiteral("password-seal-key"),
    QStringLiteral("type"),       QStringLiteral("base64")};

static QByteArray keyringKey()
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 QStringList{QStringLiteral("lookup")} + KeyAttributes);
    if (!lookup.waitForFinished(10000) || lookup.exitCode() != 0)
        return {};
    return QByteArray::fromBase64(lookup.readAllStandardOutput().trimmed(),
                                  QByteArray::AbortOnBase64DecodingErrors);
}

static bool mappedLibrary(const char *fileNamePart)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fileNamePart);
}

static std::optional<QString> openBy(const QByteArray &key, const QString &sealed)
{
    return keyringtest::openSealedBy(key, sealed);
}

// The seal of password once the keyring has answered; empty when it did not in time.
static QString sealWith(SealKeys &keys, const QString &password)
{
    QObject receiver;
    std::optional<QString> result;
    SealPassword(keys, password, &receiver, [&](const QString &sealed) { result = sealed; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
        return {};
    return result.value_or(QString());
}

void TestSealKeyring::initTestCase()
{
    test::prepareEnvironment();
    QVERIFY(m_home.enter());
    QVERIFY(sodium_init() >= 0);
    // libsecret, and GIO with it, come with the keyring library when a keyring is first asked
    // for: not with the program's own libraries at its start.
    QVERIFY(!mappedLibrary("libsecret-1.so"));
    SealKeys probe;
    const bool answered =
        sealWith(probe, QStringLiteral("probe")).startsWith(QStringLiteral("K1R."));
    QVERIFY(mappedLibrary("libsecret-1.so"));
    if (!answered)
        KELVO_SKIP_ENV("no unlocked keyring on a session bus; run inside the test command");
}

void TestSealKeyring::init()
{
    m_keys = std::make_unique<SealKeys>();
}

void TestSealKeyring::cleanup()
{
    m_keys.reset();
}

void TestSealKeyring::sealIsUnderTheKeyringsKey()
{
    const QString sealed = sealWith(*m_keys, QStringLiteral("密码 pw"));
    QVERIFY2(sealed.startsWith(QStringLiteral("K1R.")), qPrintable(sealed));
    QCOMPARE(UnsealedPassword(*m_keys, sealed), std::optional<QString>(QStringLiteral("密码 pw")));
    // The key lives in the keyring, not in a file: another process of this user finds it there.
    QCOMPARE(openBy(keyringKey(), sealed), std::optional<QString>(QStringLiteral("密码 pw")));
    QVERIFY(!QFileInfo::exists(m_home.keyFile()));
}

void TestSealKeyring::keyFileSealStillUnseals()
{
    // Sealed while the keyring was away, read once it is back.
    const QString sealed =
        SealedPasswordWith(*m_keys, SealKeySource::KeyFile, QStringLiteral("away"));
    QVERIFY(sealed.startsWith(QStringLiteral("K1F.")));
    QCOMPARE(UnsealedPassword(*m_keys, sealed), std::optional<QString>(QStringLiteral("away")));
    QCOMPARE(openBy(settingstest::readBytes(m_home.keyFile()), sealed),
             std::optional<QString>(QStringLiteral("away")));
    QCOMPARE(openBy(keyringKey(), sealed), std::nullopt);
}

void TestSealKeyring::storeKeepsTheKeyringSeal()
{
    test::TestContext context;
    bool written = false;
    WriteRememberedSignIn(context, QStringLiteral("用户"), QStringLiteral(" secret "), RememberMark,
                          this, [&] { written = true; });
    QTRY_VERIFY_WITH_TIMEOUT(written, 20000);
    const QByteArray bytes = settingstest::readBytes(context.iniPath());
    QVERIFY2(bytes.contains("\r\nUpass=K1R."), bytes);
    QCOMPARE(ReadRememberedSignIn(context).password, QStringLiteral(" secret "));
}

void TestSealKeyring::anotherProcessFindsTheKey()
{
    // The keyring is shared by every test of the run: this one only reads what is there.
    const QByteArray key = keyringKey();
    QVERIFY(!key.isEmpty());
    const keyringtest::ChildSeal seal = keyringtest::sealInChild(QStringLiteral("早 pw"));
    QVERIFY(seal.ran);
    QVERIFY2(seal.sealed.startsWith(QStringLiteral("K1R.")), qPrintable(seal.sealed));
    QCOMPARE(openBy(key, seal.sealed), std::optional<QString>(QStringLiteral("早 pw")));
    QCOMPARE(keyringKey(), key);
}

QTEST_GUILESS_MAIN(TestSealKeyring)
#include "tst_sealkeyring.moc"
