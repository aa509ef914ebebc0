// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "seal/SealKeyFile.h"
#include "seal/SecretSeal.h"

#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sodium.h>
#include <sys/stat.h>

using namespace kelvo;

// Runs with no session bus: every seal falls back to the key file.
class TestSecretSeal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noKeyAnywhereStoresNothing();
    void sealedFormComesBackWhole_data();
    void sealedFormComesBackWhole();
    void sealIsUnderTheKeyFile();
    void everySealDiffers();
    void unsealFailures_data();
    void unsealFailures();
    void damagedKeyFileIsReplaced();

private:
    settingstest::PrivateHome m_home;
    // A program start of its own for each test: no key is held from the one before.
    std::unique_ptr<SealKeys> m_keys;
};

void TestSecretSeal::initTestCase()
{
    test::prepareEnvironment();
    QVERIFY(m_home.enter());
    QVERIFY(sodium_init() >= 0);
}

void TestSecretSeal::init()
{
    m_keys = std::make_unique<SealKeys>();
}

void TestSecretSeal::cleanup()
{
    m_keys.reset();
}

static unsigned modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

void TestSecretSeal::noKeyAnywhereStoresNothing()
{
    // First, before any key is held: with no data folder there is no key file either.
    const QByteArray home = qgetenv("HOME");
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("not-a-folder"));
    settingstest::writeBytes(file, "x");
    qputenv("HOME", QFile::encodeName(file));
    const QString sealed = SealedPassword(*m_keys, QStringLiteral("secret"));
    qputenv("HOME", home);
    QVERIFY2(sealed.isEmpty(), qPrintable(sealed));
}

void TestSecretSeal::sealedFormComesBackWhole_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("one character") << "a";
    QTest::newRow("twelve ASCII") << "abcdefghijkl";
    QTest::newRow("twelve Chinese") << "密码密码密码密码密码密码";
    QTest::newRow("twelve two-byte symbols") << "√√√√√√√√√√√√";
    QTest::newRow("blanks at the ends") << "  pass word  ";
    QTest::newRow("quotation marks") << "\"'\"'";
    QTest::newRow("outside the code page") << "pässwörd€😀";
    QTest::newRow("equals and semicolon") << "=;[]";
}

void TestSecretSeal::sealedFormComesBackWhole()
{
    QFETCH(QString, password);
    const QString sealed = SealedPassword(*m_keys, password);
    QVERIFY(sealed.startsWith(QStringLiteral("K1F.")));
    // What the profile reader hands back unchanged, and fits the room "Upass" is read into.
    QVERIFY(sealed.size() <= 259);
    for (const QChar c : sealed)
        QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7F, qPrintable(sealed));
    for (const QChar c : {sealed.front(), sealed.back()})
        QVERIFY(c != u' ' && c != u'"' && c != u'\'');
    QCOMPARE(UnsealedPassword(*m_keys, sealed), std::optional<QString>(password));
}

void TestSecretSeal::sealIsUnderTheKeyFile()
{
    const QString sealed = SealedPassword(*m_keys, QStringLiteral("密码"));
    const QString keyFile = m_home.keyFile();
    const QByteArray key = settingstest::readBytes(keyFile);
    QCOMPARE(key.size(), qsizetype(crypto_aead_xchacha20poly1305_ietf_KEYBYTES));
    QCOMPARE(modeOf(keyFile), 0600u);
    QCOMPARE(modeOf(QFileInfo(keyFile).path()), 0700u);

    // Opened by hand with the file's key: the seal really is that key's.
    const QByteArray body = QByteArray::fromBase64(
        sealed.mid(4).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    QVERIFY(size_t(body.size()) > nonceSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    QByteArray plain(body.size(), '\0');
    unsigned long long plainSize = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(body.constData());
    QCOMPARE(crypto_aead_xchacha20poly1305_ietf_decrypt(
                 reinterpret_cast<unsigned char *>(plain.data()), &plainSize, nullptr,
                 bytes + nonceSize, size_t(body.size()) - nonceSize,
                 reinterpret_cast<const unsigned char *>("K1F."), 4, bytes,
                 reinterpret_cast<const unsigned char *>(key.constData())),
             0);
    plain.resize(qsizetype(plainSize));
    QCOMPARE(QString::fromUtf8(plain), QStringLiteral("密码"));
}

void TestSecretSeal::everySealDiffers()
{
    const QString first = SealedPassword(*m_keys, QStringLiteral("same"));
    const QString second = SealedPassword(*m_keys, QStringLiteral("same"));
    QVERIFY(first != second);
    QCOMPARE(UnsealedPassword(*m_keys, first), std::optional<QString>(QStringLiteral("same")));
    QCOMPARE(UnsealedPassword(*m_keys, second), std::optional<QString>(QStringLiteral("same")));
}

void TestSecretSeal::unsealFailures_data()
{
    QTest::addColumn<QString>("stored");
    // Sealed by an earlier start of the program (the rows are made before init()).
    SealKeys earlier;
    const QString good = SealedPassword(earlier, QStringLiteral("secret"));
    QString flipped = good;
    flipped[good.size() / 2] = flipped[good.size() / 2] == u'A' ? u'B' : u'A';
    QString keyringNamed = good;
    keyringNamed[2] = u'R';

    QTest::newRow("plain text of an older file") << "oldpass";
    QTest::newRow("prefix only") << "K1F.";
    QTest::newRow("not base64") << "K1F.!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
    QTest::newRow("too short for a seal") << "K1F.AAAA";
    QTest::newRow("one character changed") << flipped;
    QTest::newRow("cut short") << good.left(good.size() - 3);
    QTest::newRow("another version") << QString(good).replace(1, 1, u'2');
    QTest::newRow("names the keyring, which is not there") << keyringNamed;
    QTest::newRow("sealed under another key")
        << "K1F.eKAldORc36FS0iOdZbqm3_q51J4XL2Ja9fXuGOAiHuwOypgYYhKxtNxpYLti0VR66A";
    QTest::newRow("not ASCII") << "K1F.密码";
}

void TestSecretSeal::unsealFailures()
{
    QFETCH(QString, stored);
    QCOMPARE(UnsealedPassword(*m_keys, stored), std::nullopt);
}

void TestSecretSeal::damagedKeyFileIsReplaced()
{
    // The file functions themselves keep nothing in memory.
    const QString keyFile = m_home.keyFile();
    settingstest::writeBytes(keyFile, "short");
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    QVERIFY(!sealkeyfile::readKey(key));
    QVERIFY(sealkeyfile::obtainKey(key));
    const QByteArray stored = settingstest::readBytes(keyFile);
    QCOMPARE(stored, QByteArray(reinterpret_cast<const char *>(key), sizeof key));
    QCOMPARE(modeOf(keyFile), 0600u);
    unsigned char again[sizeof key];
    QVERIFY(sealkeyfile::obtainKey(again));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(again), sizeof again), stored);
}

QTEST_GUILESS_MAIN(TestSecretSeal)
#include "tst_secretseal.moc"
