// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "KeyringTestSupport.h"
#include "ScriptedSecretService.h"
#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QTest>

#include <sodium.h>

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

    // Each answer comes later than the bound for a keyring that does not answer.
    QTest::newRow("no default keyring, password chosen")
        << Keyring::NoDefault << User::Answers << 4000 << false << true;
    QTest::newRow("no default keyring, prompt dismissed")
        << Keyring::NoDefault << User::Dismisses << 1000 << false << false;
    QTest::newRow("locked keyring, unlocked")
        << Keyring::Locked << User::Answers << 4000 << false << true;
    QTest::newRow("locked keyring, prompt dismissed")
        << Keyring::Locked << User::Dismisses << 1000 << false << false;
    QTest::newRow("locked keyring with an earlier version's key, unlocked")
        << Keyring::Locked << User::Answers << 4000 << true << true;
    QTest::newRow("keyring that asks for each item, allowed")
        << Keyring::AsksPerItem << User::Answers << 4000 << false << true;
    QTest::newRow("keyring quits while its prompt shows")
        << Keyring::NoDefault << User::KeyringQuits << 1000 << false << false;
    QTest::newRow("keyring never acknowledges its prompt")
        << Keyring::NoDefault << User::NeverSeesThePrompt << 0 << false << false;
}

void TestPromptKeyring::firstSealWaitsForTheUser()
{
    QFETCH(Keyring, keyring);
    QFETCH(User, user);
    QFETCH(int, answerAfterMs);
    QFETCH(bool, holdsEarlierKey);
    QFETCH(bool, inKeyring);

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

    const QString password = QStringLiteral("密码 pw");
    const keyringtest::ChildSeal seal = keyringtest::sealInChild(password);
    const QByteArray log = service.log().toUtf8();
    QVERIFY2(seal.ran, log);
    QVERIFY2(service.promptsShown() > 0, log);
    // While the prompt showed, the client asked nothing else, and its window kept painting.
    QCOMPARE(service.callsDuringPrompts(), 0);
    QVERIFY2(seal.paints >= 5, qPrintable(QString::number(seal.paints)));
    QVERIFY(seal.unsealed);
    // No prompt is left on the screen.
    QTRY_COMPARE(service.promptsOpen(), 0);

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

QTEST_GUILESS_MAIN(TestPromptKeyring)
#include "tst_promptkeyring.moc"
