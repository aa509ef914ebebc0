#include "platform/SecretSeal.h"
#include "settings/RememberedSignIn.h"

#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <qt6keychain/keychain.h>
#include <sodium.h>

using namespace kelvo;

// Runs inside a session bus with an unlocked keyring.
class TestSealKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sealIsUnderTheKeyringsKey();
    void keyFileSealStillUnseals();
    void storeKeepsTheKeyringSeal();

private:
    settingstest::PrivateHome m_home;
};

static QByteArray keyringKey()
{
    QKeychain::ReadPasswordJob job(QStringLiteral("kelvo"));
    job.setAutoDelete(false);
    job.setKey(QStringLiteral("password-seal-key"));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError ? job.binaryData() : QByteArray();
}

static std::optional<QString> openBy(const QByteArray &key, const QString &sealed)
{
    const QByteArray prefix = sealed.left(4).toLatin1();
    const QByteArray body = QByteArray::fromBase64(
        sealed.mid(4).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    if (key.size() != qsizetype(crypto_aead_xchacha20poly1305_ietf_KEYBYTES) ||
        size_t(body.size()) < nonceSize + crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    QByteArray plain(body.size(), '\0');
    unsigned long long plainSize = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(body.constData());
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainSize, nullptr, bytes + nonceSize,
            size_t(body.size()) - nonceSize,
            reinterpret_cast<const unsigned char *>(prefix.constData()), size_t(prefix.size()),
            bytes, reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return std::nullopt;
    plain.resize(qsizetype(plainSize));
    return QString::fromUtf8(plain);
}

void TestSealKeyring::initTestCase()
{
    test::prepareEnvironment();
    QVERIFY(m_home.enter());
    QVERIFY(sodium_init() >= 0);
    if (SealedPasswordWith(SealKeySource::Keyring, QStringLiteral("probe")).isEmpty()) {
        if (qgetenv("KELVO_REQUIRE_KEYRING") == "1")
            QFAIL("no keyring answered, though the test command started one");
        QSKIP("no unlocked keyring on a session bus; run inside the test command");
    }
}

void TestSealKeyring::sealIsUnderTheKeyringsKey()
{
    const QString sealed = SealedPassword(QStringLiteral("密码 pw"));
    QVERIFY2(sealed.startsWith(QStringLiteral("K1R.")), qPrintable(sealed));
    QCOMPARE(UnsealedPassword(sealed), std::optional<QString>(QStringLiteral("密码 pw")));
    // The key lives in the keyring, not in a file: another process of this user finds it there.
    QCOMPARE(openBy(keyringKey(), sealed), std::optional<QString>(QStringLiteral("密码 pw")));
    QVERIFY(!QFileInfo::exists(m_home.keyFile()));
}

void TestSealKeyring::keyFileSealStillUnseals()
{
    // Sealed while the keyring was away, read once it is back.
    const QString sealed = SealedPasswordWith(SealKeySource::KeyFile, QStringLiteral("away"));
    QVERIFY(sealed.startsWith(QStringLiteral("K1F.")));
    QCOMPARE(UnsealedPassword(sealed), std::optional<QString>(QStringLiteral("away")));
    QCOMPARE(openBy(settingstest::readBytes(m_home.keyFile()), sealed),
             std::optional<QString>(QStringLiteral("away")));
    QCOMPARE(openBy(keyringKey(), sealed), std::nullopt);
}

void TestSealKeyring::storeKeepsTheKeyringSeal()
{
    QTemporaryDir dir;
    setProgramDirForTesting(dir.path());
    WriteRememberedSignIn(QStringLiteral("用户"), QStringLiteral(" secret "), RememberMark);
    const QByteArray bytes = settingstest::readBytes(dir.filePath(QStringLiteral("myini.ini")));
    QVERIFY2(bytes.contains("\r\nUpass=K1R."), bytes);
    QCOMPARE(ReadRememberedSignIn().Upass, QStringLiteral(" secret "));
    setProgramDirForTesting(QString());
}

QTEST_GUILESS_MAIN(TestSealKeyring)
#include "tst_sealkeyring.moc"
