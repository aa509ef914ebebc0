// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "store/RememberedSignIn.h"

#include "AppContext.h"
#include "net/Gbk.h"
#include "service/BuildInfo.h"
#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvo;

class TestRememberedSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsFixtures_data();
    void readsFixtures();
    void noFileCreatesAllThreeKeys();
    void rememberingOnStoresMarkAndSealedPassword();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void longPasswords_data();
    void longPasswords();
    void olderPlainPasswordIsReplaced_data();
    void olderPlainPasswordIsReplaced();
    void otherLinesSurviveEveryWrite_data();
    void otherLinesSurviveEveryWrite();
    void fileName_data();
    void fileName();
    void readOnlyProgramDirUsesConfigFolder();
    void programDirThatIsAFileUsesConfigFolder();
    void nowhereToWriteLosesNothing();
    void interruptedWriteKeepsOldFile();
    void logHoldsNoSecret();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("myini.ini")); }
    void installFixture(const QString &name);

    settingstest::PrivateHome m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    // A program start of its own for each test: no seal key is held from the one before.
    std::unique_ptr<AppContext> m_context;
};

void TestRememberedSignIn::initTestCase()
{
    test::prepareEnvironment();
    QVERIFY(m_home.enter());
}

void TestRememberedSignIn::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_context = std::make_unique<AppContext>(BuiltInServiceRoot(), m_dir->path());
}

void TestRememberedSignIn::cleanup()
{
    m_context.reset();
    m_dir.reset();
}

void TestRememberedSignIn::installFixture(const QString &name)
{
    if (name.isEmpty())
        return;
    QVERIFY(QFile::copy(settingstest::fixture(name), iniPath()));
}

void TestRememberedSignIn::readsFixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("uname");
    QTest::addColumn<QString>("upass");
    QTest::addColumn<QString>("remUser");

    QTest::newRow("no file") << QString() << ""
                             << ""
                             << "";
    QTest::newRow("section missing") << "no-section.ini"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("remembering off") << "empty-values.ini"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("older plain password, A1 CC mark") << "older-plain.ini"
                                                      << "张三"
                                                      << "oldpass"
                                                      << "√";
    QTest::newRow("blanks at the ends") << "blanks.ini"
                                        << "王五"
                                        << "secret"
                                        << "√";
    QTest::newRow("quotes and a hand-edited remember text") << "hand-edited.ini"
                                                            << "  李四 "
                                                            << " pa ss "
                                                            << "yes";
    QTest::newRow("quotes that do not pair") << "unmatched-quotes.ini"
                                             << "\"bob'"
                                             << "\""
                                             << "'";
    QTest::newRow("names in any case, LF endings") << "case-lf.ini"
                                                   << "Mixed"
                                                   << "lower"
                                                   << "√";
    QTest::newRow("first section of the name") << "first-section.ini"
                                               << "first"
                                               << ""
                                               << "";
    QTest::newRow("']' as a trail byte") << "bracket-trail.ini"
                                         << "right"
                                         << ""
                                         << "";
    // A seal that does not open is no password (and the seal itself is not one either).
    QTest::newRow("sealed under another key") << "sealed-elsewhere.ini"
                                              << "user2"
                                              << ""
                                              << "√";
    QTest::newRow("sealed in a keyring that is not there") << "sealed-in-keyring.ini"
                                                           << "user3"
                                                           << ""
                                                           << "√";
    // 258 bytes and a two-byte character across the 259-byte cut; 259 bytes and one more.
    QTest::newRow("longer than 259 bytes") << "long-name.ini" << QString(258, QLatin1Char('a'))
                                           << "" << QString(259, QLatin1Char('b'));
}

void TestRememberedSignIn::readsFixtures()
{
    QFETCH(QString, fixture);
    installFixture(fixture);
    const QByteArray before = settingstest::readBytes(iniPath());

    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    QFETCH(QString, uname);
    QFETCH(QString, upass);
    QFETCH(QString, remUser);
    QCOMPARE(read.userName, uname);
    QCOMPARE(read.password, upass);
    QCOMPARE(read.rememberText, remUser);
    QCOMPARE(read.rememberText == RememberMark, remUser == QStringLiteral("√"));
    // Reading changes nothing, and creates nothing.
    QCOMPARE(settingstest::readBytes(iniPath()), before);
    QCOMPARE(QFileInfo::exists(iniPath()), !fixture.isEmpty());
}

void TestRememberedSignIn::noFileCreatesAllThreeKeys()
{
    WriteRememberedSignIn(*m_context, QString(), QString(), QString());
    QCOMPARE(settingstest::readBytes(iniPath()),
             QByteArray("[UserInfo]\r\nUname=\r\nUpass=\r\nRemUser=\r\n"));
    QCOMPARE(QFileInfo(iniPath()).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    QVERIFY(read.userName.isEmpty() && read.password.isEmpty() && read.rememberText.isEmpty());
}

void TestRememberedSignIn::rememberingOnStoresMarkAndSealedPassword()
{
    WriteRememberedSignIn(*m_context, QStringLiteral("张三"), QStringLiteral("密码Xq7z"),
                          RememberMark);
    const QByteArray bytes = settingstest::readBytes(iniPath());
    QVERIFY2(bytes.startsWith("[UserInfo]\r\nUname=\xd5\xc5\xc8\xfd\r\nUpass=K1F."), bytes);
    QVERIFY2(bytes.endsWith("\r\nRemUser=\xa1\xcc\r\n"), bytes);
    // The password is not in the file in any form a reader could take as it.
    QVERIFY(!bytes.contains("Xq7z"));
    QVERIFY(!bytes.contains(gbk::encode(QStringLiteral("密码"))));

    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    QCOMPARE(read.userName, QStringLiteral("张三"));
    QCOMPARE(read.password, QStringLiteral("密码Xq7z"));
    QCOMPARE(read.rememberText, RememberMark);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(iniPath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
}

void TestRememberedSignIn::writtenValuesReadBack_data()
{
    QTest::addColumn<QString>("uname");
    QTest::addColumn<QString>("upass");
    QTest::addColumn<QString>("remUser");
    QTest::addColumn<QString>("readUname");

    QTest::newRow("plain") << "alice"
                           << "secret"
                           << "√"
                           << "alice";
    QTest::newRow("blanks at the ends: the name loses them, the password keeps them")
        << "  bob "
        << " pass word "
        << "√"
        << "bob";
    QTest::newRow("twelve Chinese characters") << "一二三四五六七八九十甲乙"
                                               << "密码密码密码密码密码密码"
                                               << "√"
                                               << "一二三四五六七八九十甲乙";
    QTest::newRow("quotes in the password") << "q"
                                            << "\"'quoted'\""
                                            << "√"
                                            << "q";
    QTest::newRow("quotes round the name come off") << "\"carol\""
                                                    << "x"
                                                    << "√"
                                                    << "carol";
    QTest::newRow("no password") << "dave"
                                 << ""
                                 << "√"
                                 << "dave";
    QTest::newRow("remembering off") << ""
                                     << ""
                                     << ""
                                     << "";
}

void TestRememberedSignIn::writtenValuesReadBack()
{
    QFETCH(QString, uname);
    QFETCH(QString, upass);
    QFETCH(QString, remUser);
    QFETCH(QString, readUname);
    WriteRememberedSignIn(*m_context, uname, upass, remUser);
    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    QCOMPARE(read.userName, readUname);
    QCOMPARE(read.password, upass);
    QCOMPARE(read.rememberText, remUser);
    // Sealed text never carries blanks or quotation marks at its ends.
    const QByteArray bytes = settingstest::readBytes(iniPath());
    const QRegularExpression upassLine(QStringLiteral("\r\nUpass=([^\r\n]*)\r\n"));
    const QString sealed = upassLine.match(QString::fromLatin1(bytes)).captured(1);
    QCOMPARE(sealed.isEmpty(), upass.isEmpty());
    QVERIFY(
        QRegularExpression(QStringLiteral("^(K1F\\.[A-Za-z0-9_-]+)?$")).match(sealed).hasMatch());
}

void TestRememberedSignIn::longPasswords_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("remembered");
    QTest::newRow("far beyond the window's twelve") << 600 << true;
    QTest::newRow("too long for the room its seal is read into") << 800 << false;
}

void TestRememberedSignIn::longPasswords()
{
    QFETCH(int, length);
    QFETCH(bool, remembered);
    const QString password(length, QLatin1Char('p'));
    WriteRememberedSignIn(*m_context, QStringLiteral("u"), password, RememberMark);
    // Never a cut seal that would come back as a wrong password.
    QCOMPARE(ReadRememberedSignIn(*m_context).password, remembered ? password : QString());
}

void TestRememberedSignIn::olderPlainPasswordIsReplaced_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembering on") << true;
    QTest::newRow("remembering off") << false;
}

void TestRememberedSignIn::olderPlainPasswordIsReplaced()
{
    QFETCH(bool, remember);
    installFixture(QStringLiteral("older-plain.ini"));
    const RememberedSignIn old = ReadRememberedSignIn(*m_context);
    if (remember)
        WriteRememberedSignIn(*m_context, old.userName, old.password, RememberMark);
    else
        WriteRememberedSignIn(*m_context, QString(), QString(), QString());
    const QByteArray bytes = settingstest::readBytes(iniPath());
    QVERIFY2(!bytes.contains("oldpass"), bytes);
    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    QCOMPARE(read.password, remember ? QStringLiteral("oldpass") : QString());
    QCOMPARE(read.userName, remember ? QStringLiteral("张三") : QString());
    QVERIFY(bytes.contains(remember ? "\r\nUpass=K1F." : "\r\nUpass=\r\n"));
}

void TestRememberedSignIn::otherLinesSurviveEveryWrite_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("expected");
    QTest::newRow("remembering on") << true << "others-on.expected.ini";
    QTest::newRow("remembering off") << false << "others-off.expected.ini";
}

void TestRememberedSignIn::otherLinesSurviveEveryWrite()
{
    QFETCH(bool, remember);
    QFETCH(QString, expected);
    installFixture(QStringLiteral("others.ini"));
    for (int round = 0; round < 2; ++round) {
        if (remember)
            WriteRememberedSignIn(*m_context, QStringLiteral("新名字"), QStringLiteral("pw"),
                                  RememberMark);
        else
            WriteRememberedSignIn(*m_context, QString(), QString(), QString());
        // The sealed password differs on every write; the rest is fixed to the byte.
        QString text = QString::fromLatin1(settingstest::readBytes(iniPath()));
        text.replace(QRegularExpression(QStringLiteral("Upass=K1F\\.[A-Za-z0-9_-]+")),
                     QStringLiteral("Upass=<sealed>"));
        QCOMPARE(text.toLatin1(), settingstest::readBytes(settingstest::fixture(expected)));
    }
}

void TestRememberedSignIn::fileName_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("folder") << "";
    QTest::newRow("folder text ending in a separator") << "/";
}

void TestRememberedSignIn::fileName()
{
    QFETCH(QString, suffix);
    m_context->setProgramDir(m_dir->path() + suffix);
    QCOMPARE(RememberedSignInFile(*m_context), iniPath());
    WriteRememberedSignIn(*m_context, QStringLiteral("x"), QString(), QString());
    QVERIFY(QFileInfo::exists(iniPath()));
}

void TestRememberedSignIn::readOnlyProgramDirUsesConfigFolder()
{
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders; the folder-is-a-file case covers the fallback");
    installFixture(QStringLiteral("older-plain.ini"));
    const QByteArray before = settingstest::readBytes(iniPath());
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QCOMPARE(RememberedSignInFile(*m_context), m_home.configFile());
    WriteRememberedSignIn(*m_context, QStringLiteral("new"), QStringLiteral("pw"), RememberMark);
    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    QFile::setPermissions(m_dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(settingstest::readBytes(iniPath()), before);
    QCOMPARE(read.userName, QStringLiteral("new"));
    QCOMPARE(read.password, QStringLiteral("pw"));
    QVERIFY(QFile::remove(m_home.configFile()));
}

void TestRememberedSignIn::programDirThatIsAFileUsesConfigFolder()
{
    installFixture(QStringLiteral("older-plain.ini"));
    m_context->setProgramDir(iniPath());
    QCOMPARE(RememberedSignInFile(*m_context), m_home.configFile());
    QVERIFY(!QFileInfo::exists(m_home.configFile()));
    WriteRememberedSignIn(*m_context, QStringLiteral("new"), QStringLiteral("pw"), RememberMark);
    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    QCOMPARE(read.userName, QStringLiteral("new"));
    QCOMPARE(read.password, QStringLiteral("pw"));
    QCOMPARE(settingstest::readBytes(iniPath()),
             settingstest::readBytes(settingstest::fixture(QStringLiteral("older-plain.ini"))));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(m_home.configFile()).path()).constData(), &info),
             0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QVERIFY(QFile::remove(m_home.configFile()));
}

void TestRememberedSignIn::nowhereToWriteLosesNothing()
{
    installFixture(QStringLiteral("older-plain.ini"));
    const QByteArray before = settingstest::readBytes(iniPath());
    // Neither the program's folder nor the user's home is a folder.
    m_context->setProgramDir(iniPath());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(iniPath()));
    // Not reported to the user, but logged.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^cannot write .*/myini\\.ini \\(.*\\): it keeps what it held$")));
    WriteRememberedSignIn(*m_context, QStringLiteral("new"), QStringLiteral("pw"), RememberMark);
    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    qputenv("HOME", home);
    QVERIFY(read.userName.isEmpty() && read.password.isEmpty() && read.rememberText.isEmpty());
    QCOMPARE(settingstest::readBytes(iniPath()), before);
}

void TestRememberedSignIn::interruptedWriteKeepsOldFile()
{
    installFixture(QStringLiteral("older-plain.ini"));
    const QByteArray before = settingstest::readBytes(iniPath());
    // The child dies of SIGXFSZ the moment its write passes a few bytes: a crash mid-write.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        settingstest::limitFileSizeAndDie(8);
        WriteRememberedSignIn(*m_context, QStringLiteral("new name"), QStringLiteral("pw"),
                              RememberMark);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    QCOMPARE(settingstest::readBytes(iniPath()), before);
    QCOMPARE(ReadRememberedSignIn(*m_context).userName, QStringLiteral("张三"));
    // Whatever the crash left beside the file does not stand in the way of the next write.
    WriteRememberedSignIn(*m_context, QStringLiteral("new name"), QStringLiteral("pw"),
                          RememberMark);
    QCOMPARE(ReadRememberedSignIn(*m_context).userName, QStringLiteral("new name"));
}

namespace {
QByteArray loggedText;
void logMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    loggedText += QByteArray(context.category) + ": " + text.toUtf8() + '\n';
}
} // namespace

// With every message of the client's own logged, a write, a read and a seal that does not open
// leave neither a password, nor a seal, nor the key file's key in the log.
void TestRememberedSignIn::logHoldsNoSecret()
{
    const QString password = QStringLiteral("Geheim密码42");
    QLoggingCategory::setFilterRules(QStringLiteral("kelvo.*=true"));
    loggedText.clear();
    const QtMessageHandler previous = qInstallMessageHandler(logMessage);
    WriteRememberedSignIn(*m_context, QStringLiteral("张三"), password, RememberMark);
    const RememberedSignIn read = ReadRememberedSignIn(*m_context);
    const QByteArray written = settingstest::readBytes(iniPath());
    // The same seal, one character changed: it no longer opens.
    QByteArray damaged = written;
    const qsizetype at = damaged.indexOf("Upass=K1F.") + 20;
    damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
    settingstest::writeBytes(iniPath(), damaged);
    const RememberedSignIn unopened = ReadRememberedSignIn(*m_context);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(read.password, password);
    QCOMPARE(unopened.password, QString());
    QVERIFY2(loggedText.contains("kelvo.store: wrote the remembered sign-in"), loggedText);
    QVERIFY2(loggedText.contains("kelvo.store: the remembered password does not open"), loggedText);
    const QByteArray upass = written.mid(written.indexOf("Upass=") + 6).split('\r').first();
    const QByteArray key = settingstest::readBytes(m_home.keyFile());
    QCOMPARE(key.size(), 32);
    for (const QByteArray &secret :
         {password.toUtf8(), QByteArray("Geheim"), upass, upass.mid(4, 16),
          damaged.mid(damaged.indexOf("Upass=") + 10, 16), key.toHex(), key.toBase64(),
          key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)}) {
        QVERIFY2(!loggedText.contains(secret), secret.constData());
    }
}

QTEST_GUILESS_MAIN(TestRememberedSignIn)
#include "tst_rememberedsignin.moc"
