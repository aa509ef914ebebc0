// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "KeyringTestSupport.h"
#include "LogCapture.h"
#include "ScriptedSecretService.h"
#include "seal/SealKeys.h"
#include "seal/SecretSeal.h"
#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <sodium.h>

#include <memory>
#include <optional>
#include <vector>

using namespace kelvo;
using keyringtest::ScriptedSecretService;
using Keyring = ScriptedSecretService::Keyring;
using User = ScriptedSecretService::User;
Q_DECLARE_METATYPE(Keyring)
Q_DECLARE_METATYPE(User)

// The first sign-in with the password remembered, on a desktop whose keyring must ask the user
// first: a keyring of the test's own shows its prompt, and a script answers it in the user's
// place.
class TestPromptKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstSealWaitsForTheUser_data();
    void firstSealWaitsForTheUser();
    void secretsTravelEncrypted_data();
    void secretsTravelEncrypted();
    void logHoldsNoSecret();
    void withoutGlibsEventLoopNoKeyringIsAsked();
    void promptStandsOverTheWaitingWindow_data();
    void promptStandsOverTheWaitingWindow();
    void givingUpEndsAPromptThatNeverEnds();
    void keyFileWarningOncePerRun_data();
    void keyFileWarningOncePerRun();

private:
    keyringtest::PrivateSessionBus m_bus;
};

// Where earlier versions, through QtKeychain, kept the key.
static const SecretServiceAttributes KeyAttributes{
    {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
    {QStringLiteral("server"), QStringLiteral("kelvo")},
    {QStringLiteral("user"), QStringLiteral("password-seal-key")},
    {QStringLiteral("type"), QStringLiteral("base64")}};

void TestPromptKeyring::initTestCase()
{
    test::prepareEnvironment();
    QVERIFY(sodium_init() >= 0);
    QVERIFY2(m_bus.start(), "dbus-daemon is missing");
}

void TestPromptKeyring::firstSealWaitsForTheUser_data()
{
    QTest::addColumn<Keyring>("keyring");
    QTest::addColumn<User>("user");
    QTest::addColumn<int>("answerAfterMs");
    QTest::addColumn<bool>("holdsEarlierKey");
    QTest::addColumn<bool>("inKeyring"); // the seal is under the keyring's key
    QTest::addColumn<bool>("slowBus");   // the client's bus is late to write a dismissal

    // Each answer comes later than the bound for a keyring that does not answer.
    QTest::newRow("no default keyring, password chosen")
        << Keyring::NoDefault << User::Answers << 4000 << false << true << false;
    QTest::newRow("no default keyring, prompt dismissed")
        << Keyring::NoDefault << User::Dismisses << 1000 << false << false << false;
    QTest::newRow("locked keyring, unlocked")
        << Keyring::Locked << User::Answers << 4000 << false << true << false;
    QTest::newRow("locked keyring, prompt dismissed")
        << Keyring::Locked << User::Dismisses << 1000 << false << false << false;
    QTest::newRow("locked keyring with an earlier version's key, unlocked")
        << Keyring::Locked << User::Answers << 4000 << true << true << false;
    QTest::newRow("keyring that asks for each item, allowed")
        << Keyring::AsksPerItem << User::Answers << 4000 << false << true << false;
    QTest::newRow("keyring quits while its prompt shows")
        << Keyring::NoDefault << User::KeyringQuits << 1000 << false << false << false;
    QTest::newRow("keyring never acknowledges its prompt")
        << Keyring::NoDefault << User::NeverSeesThePrompt << 0 << false << false << false;
    // The client goes on with its key file at once and may end before GDBus's thread has
    // written the dismissal: it must have left all the same.
    QTest::newRow("keyring never acknowledges its prompt, the bus slow to take its dismissal")
        << Keyring::NoDefault << User::NeverSeesThePrompt << 0 << false << false << true;
}

void TestPromptKeyring::firstSealWaitsForTheUser()
{
    QFETCH(Keyring, keyring);
    QFETCH(User, user);
    QFETCH(int, answerAfterMs);
    QFETCH(bool, holdsEarlierKey);
    QFETCH(bool, inKeyring);
    QFETCH(bool, slowBus);

    settingstest::PrivateHome home;
    QVERIFY(home.enter());
    ScriptedSecretService service(keyring, user, answerAfterMs);
    QByteArray earlierKey(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0');
    if (holdsEarlierKey) {
        randombytes_buf(earlierKey.data(), size_t(earlierKey.size()));
        service.addItem({QStringLiteral("kelvo"), KeyAttributes, earlierKey.toBase64(),
                         QStringLiteral("text/plain")});
    }
    QVERIFY(service.start(m_bus.address()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (slowBus) {
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELVO_SLOW_DISMISS_LIB));
        // A sanitizer build's runtime then is not the first library; it works all the same.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":verify_asan_link_order=0"));
    }
    const QString password = QStringLiteral("密码 pw");
    const keyringtest::ChildSeal seal = keyringtest::sealInChild(password, environment);
    const QByteArray log = service.log().toUtf8();
    QVERIFY2(seal.ran, log);
    QVERIFY2(service.promptsShown() > 0, log);
    // While the prompt showed, the client asked nothing else, and its window kept painting.
    QCOMPARE(service.callsDuringPrompts(), 0);
    QVERIFY2(seal.paints >= 5, qPrintable(QString::number(seal.paints)));
    QVERIFY(seal.unsealed);
    // No prompt is left on the screen.
    QTRY_COMPARE(service.promptsOpen(), 0);
    // Only the client's own warnings: nothing that GLib prints for libsecret.
    QVERIFY2(!seal.log.contains(" **: "), seal.log.constData());

    if (inKeyring) {
        QVERIFY2(seal.sealed.startsWith(QStringLiteral("K1R.")),
                 qPrintable(seal.sealed + QLatin1Char('\n') + service.log()));
        QVERIFY2(seal.waitedMs >= answerAfterMs, qPrintable(QString::number(seal.waitedMs)));
        QCOMPARE(service.items().size(), 1);
        const ScriptedSecretService::Item item = service.items().first();
        QCOMPARE(item.attributes, KeyAttributes);
        QCOMPARE(item.contentType, QStringLiteral("text/plain"));
        const QByteArray key =
            QByteArray::fromBase64(item.value, QByteArray::AbortOnBase64DecodingErrors);
        if (holdsEarlierKey)
            QCOMPARE(key, earlierKey);
        QCOMPARE(keyringtest::openSealedBy(key, seal.sealed), std::optional<QString>(password));
        QVERIFY(!QFileInfo::exists(home.keyFile()));
    } else {
        QVERIFY2(seal.sealed.startsWith(QStringLiteral("K1F.")),
                 qPrintable(seal.sealed + QLatin1Char('\n') + service.log()));
        QVERIFY2(seal.waitedMs < 10000, qPrintable(QString::number(seal.waitedMs)));
        QVERIFY(service.items().isEmpty());
        QCOMPARE(keyringtest::openSealedBy(settingstest::readBytes(home.keyFile()), seal.sealed),
                 std::optional<QString>(password));
    }
}

void TestPromptKeyring::secretsTravelEncrypted_data()
{
    QTest::addColumn<bool>("plainOnly");
    QTest::addColumn<bool>("holdsEarlierKey");
    QTest::addColumn<QStringList>("sessionsAsked");

    const QString encrypted = keyringtest::ServiceSession::Encrypted;
    const QString plain = keyringtest::ServiceSession::Plain;
    QTest::newRow("fresh key, encrypted session offered")
        << false << false << QStringList{encrypted};
    QTest::newRow("earlier key, encrypted session offered")
        << false << true << QStringList{encrypted};
    QTest::newRow("fresh key, only the plain session")
        << true << false << QStringList{encrypted, plain};
    QTest::newRow("earlier key, only the plain session")
        << true << true << QStringList{encrypted, plain};
}

// The key travels encrypted wherever the keyring offers that, and in the plain session of a
// keyring that offers nothing else.
void TestPromptKeyring::secretsTravelEncrypted()
{
    QFETCH(bool, plainOnly);
    QFETCH(bool, holdsEarlierKey);
    QFETCH(QStringList, sessionsAsked);

    settingstest::PrivateHome home;
    QVERIFY(home.enter());
    ScriptedSecretService service(Keyring::Locked, User::Answers, 0);
    if (plainOnly)
        service.offerPlainSessionOnly();
    QByteArray earlierKey(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0');
    randombytes_buf(earlierKey.data(), size_t(earlierKey.size()));
    if (holdsEarlierKey) {
        service.addItem({QStringLiteral("kelvo"), KeyAttributes, earlierKey.toBase64(),
                         QStringLiteral("text/plain")});
    }
    QVERIFY(service.start(m_bus.address()));

    const keyringtest::ChildSeal seal = keyringtest::sealInChild(QStringLiteral("pw"));
    QVERIFY2(seal.ran, qPrintable(service.log()));
    QVERIFY2(seal.sealed.startsWith(QStringLiteral("K1R.")), qPrintable(seal.sealed));
    QCOMPARE(service.sessionsAsked(), sessionsAsked);
    QCOMPARE(service.items().size(), 1);
    const QByteArray stored = service.items().first().value;
    const QByteArray key = QByteArray::fromBase64(stored, QByteArray::AbortOnBase64DecodingErrors);
    QCOMPARE(keyringtest::openSealedBy(key, seal.sealed),
             std::optional<QString>(QStringLiteral("pw")));
    if (holdsEarlierKey) {
        QCOMPARE(key, earlierKey);
        QVERIFY(service.secretsReceived().isEmpty());
        return;
    }
    // On the bus, the fresh key was the base64 text itself only in the plain session.
    QCOMPARE(service.secretsReceived().size(), 1);
    const QByteArray onTheBus = service.secretsReceived().first();
    QCOMPARE(onTheBus == stored, plainOnly);
    QCOMPARE(onTheBus.contains(stored), plainOnly);
}

// With every message of the client's own logged, a seal and its opening in the keyring leave
// neither the password, nor the seal, nor the key in the log.
void TestPromptKeyring::logHoldsNoSecret()
{
    settingstest::PrivateHome home;
    QVERIFY(home.enter());
    ScriptedSecretService service(Keyring::AsksPerItem, User::Answers, 0);
    QVERIFY(service.start(m_bus.address()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kelvo.*=true"));

    const QString password = QStringLiteral("Geheim密码42");
    const keyringtest::ChildSeal seal = keyringtest::sealInChild(password, environment);
    QVERIFY2(seal.ran && seal.unsealed, qPrintable(service.log()));
    QCOMPARE(service.items().size(), 1);
    const QByteArray keyText = service.items().first().value;
    const QByteArray key = QByteArray::fromBase64(keyText);
    // The log was on: the keyring's outcomes are in it.
    QVERIFY2(seal.log.contains("kelvo.keyring: stored a fresh seal key"), seal.log.constData());
    const QByteArray sealBody = seal.sealed.mid(4).toLatin1();
    for (const QByteArray &secret :
         {password.toUtf8(), QByteArray("Geheim"), sealBody, sealBody.left(16), keyText,
          keyText.left(16), key.toHex(), key.toBase64(QByteArray::Base64UrlEncoding)}) {
        QVERIFY2(!seal.log.contains(secret), secret.constData());
    }
}

// Where Qt's event loop is not GLib's, libsecret's answers would never come: the keyring is not
// asked at all, and the key file seals.
void TestPromptKeyring::withoutGlibsEventLoopNoKeyringIsAsked()
{
    settingstest::PrivateHome home;
    QVERIFY(home.enter());
    ScriptedSecretService service(Keyring::AsksPerItem, User::Answers, 0);
    QVERIFY(service.start(m_bus.address()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));

    const keyringtest::ChildSeal seal = keyringtest::sealInChild(QStringLiteral("pw"), environment);
    QVERIFY(seal.ran);
    QVERIFY(seal.unsealed);
    QVERIFY2(seal.sealed.startsWith(QStringLiteral("K1F.")), qPrintable(seal.sealed));
    QCOMPARE(service.log(), QString());
    QVERIFY2(seal.log.contains("kelvo.keyring: no keyring is asked"), seal.log.constData());
}

void TestPromptKeyring::promptStandsOverTheWaitingWindow_data()
{
    QTest::addColumn<QStringList>("waiters"); // their windows, in the order they wait; "-": a
                                              // receiver that names none
    QTest::addColumn<QString>("promptWindow");
    QTest::newRow("a window waits") << QStringList{"41943047"} << "41943047";
    QTest::newRow("no window waits") << QStringList{"-"} << "";
    QTest::newRow("the latest of two windows") << QStringList{"12", "-", "34"} << "34";
}

// The keyring's prompt is given the window that waits for it, so that it stands over that
// window instead of belonging to nobody.
void TestPromptKeyring::promptStandsOverTheWaitingWindow()
{
    QFETCH(QStringList, waiters);
    QFETCH(QString, promptWindow);
    settingstest::PrivateHome home;
    QVERIFY(home.enter());
    ScriptedSecretService service(Keyring::NoDefault, User::Answers, 0);
    QVERIFY(service.start(m_bus.address()));

    SealKeys keys;
    std::vector<std::unique_ptr<QObject>> receivers;
    int sealed = 0;
    for (const QString &window : waiters) {
        receivers.push_back(window == QLatin1String("-") ? std::make_unique<QObject>()
                                                         : std::make_unique<KeyringWaiter>(window));
        SealPassword(keys, QStringLiteral("pw"), receivers.back().get(),
                     [&](const QString &) { ++sealed; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(sealed, int(waiters.size()), 10000);
    QCOMPARE(service.promptWindows(), QStringList{promptWindow});
}

// The user goes on without a keyring whose prompt never ends, not even when dismissed: the
// wait ends at once with the key file, the prompt is dismissed, and the keyring is not asked
// again in this run.
void TestPromptKeyring::givingUpEndsAPromptThatNeverEnds()
{
    settingstest::PrivateHome home;
    QVERIFY(home.enter());
    ScriptedSecretService service(Keyring::NoDefault, User::NeverCompletes, 0);
    QVERIFY(service.start(m_bus.address()));
    SealKeys keys;
    QElapsedTimer sinceGivenUp;
    service.setPromptShownHook([&] {
        sinceGivenUp.start();
        keys.giveUpKeyring();
    });
    std::optional<QString> sealed;
    QObject receiver;
    SealPassword(keys, QStringLiteral("pw"), &receiver, [&](const QString &s) { sealed = s; });
    QTRY_VERIFY_WITH_TIMEOUT(sealed.has_value(), 30000);
    QVERIFY2(sinceGivenUp.isValid() && sinceGivenUp.elapsed() < 2000,
             qPrintable(QString::number(sinceGivenUp.elapsed())));
    QVERIFY2(sealed->startsWith(QStringLiteral("K1F.")), qPrintable(*sealed));
    QCOMPARE(keyringtest::openSealedBy(settingstest::readBytes(home.keyFile()), *sealed),
             std::optional<QString>(QStringLiteral("pw")));
    QTRY_COMPARE(service.dismissals(), 1);

    const QString asked = service.log();
    std::optional<QString> again;
    SealPassword(keys, QStringLiteral("pw2"), &receiver, [&](const QString &s) { again = s; });
    QVERIFY(again.has_value()); // at once: nothing to ask
    QVERIFY(again->startsWith(QStringLiteral("K1F.")));
    QCOMPARE(service.log(), asked);
    QCOMPARE(service.promptsShown(), 1);
}

void TestPromptKeyring::keyFileWarningOncePerRun_data()
{
    QTest::addColumn<Keyring>("keyring");
    QTest::addColumn<User>("user");
    QTest::addColumn<bool>("giveUp"); // the user goes on without the keyring at its prompt
    QTest::newRow("default keyring gone") << Keyring::DefaultGone << User::Answers << false;
    QTest::newRow("prompt dismissed") << Keyring::NoDefault << User::Dismisses << false;
    QTest::newRow("prompt given up") << Keyring::NoDefault << User::NeverCompletes << true;
}

// A keyring that cannot take the seal key is told of once in a run, however many sign-ins
// seal a password after it (each a seal, then its opening).
void TestPromptKeyring::keyFileWarningOncePerRun()
{
    QFETCH(Keyring, keyring);
    QFETCH(User, user);
    QFETCH(bool, giveUp);
    settingstest::PrivateHome home;
    QVERIFY(home.enter());
    ScriptedSecretService service(keyring, user, 100);
    QVERIFY(service.start(m_bus.address()));
    test::LogCapture log;
    SealKeys keys; // one run
    if (giveUp)
        service.setPromptShownHook([&] { keys.giveUpKeyring(); });
    QObject window;
    for (int signIn = 0; signIn < 3; ++signIn) {
        std::optional<std::optional<QString>> opened;
        SealPassword(keys, QStringLiteral("pw"), &window, [&](const QString &sealed) {
            OpenSealedPassword(keys, sealed, &window,
                               [&](const std::optional<QString> &password) { opened = password; });
        });
        QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), 10000);
        QCOMPARE(*opened, std::optional<QString>(QStringLiteral("pw")));
    }
    QStringList told;
    for (const test::LogCapture::Entry &entry : log.entries()) {
        if (entry.category == QLatin1String("kelvo.keyring") && entry.type != QtDebugMsg &&
            entry.text.contains(QLatin1String("the seal key file is used instead")))
            told << entry.text;
    }
    QVERIFY2(told.size() == 1, qPrintable(told.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPromptKeyring)
#include "tst_promptkeyring.moc"
