// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "seal/SealKeyFile.h"

#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kelvo;

namespace {

const QString RememberMarkText = QStringLiteral("√");

struct Triple
{
    QString uname;
    QString upass;
    QString remUser;
};

Triple parseTriple(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    const auto text = [&](int i) {
        return QString::fromUtf8(QByteArray::fromHex(parts.value(i)));
    };
    return {text(0), text(1), text(2)};
}

// The store as a new start of the program sees it: each call is a process of its own, killed
// if it does not end within five seconds.
class Probe
{
public:
    explicit Probe(const QString &programDir) : m_dir(programDir) {}

    QProcess *start(const QStringList &args) const
    {
        auto *process = new QProcess;
        process->setProgram(QStringLiteral(KELVO_STORE_PROBE_EXE));
        process->setArguments(QStringList{m_dir} + args);
        process->start();
        return process;
    }

    // What the call printed; the time it took goes to *elapsed.
    QByteArray run(const QStringList &args, qint64 *elapsed = nullptr) const
    {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QProcess> process(start(args));
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
        if (elapsed)
            *elapsed = clock.elapsed();
        return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
                   ? process->readAllStandardOutput()
                   : QByteArray("did not end");
    }

    Triple read(qint64 *elapsed = nullptr) const
    {
        return parseTriple(run({QStringLiteral("read")}, elapsed).trimmed());
    }
    bool write(const Triple &values, qint64 *elapsed = nullptr) const
    {
        return run({QStringLiteral("write"), values.uname, values.upass, values.remUser},
                   elapsed) != "did not end";
    }

private:
    QString m_dir;
};

unsigned modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

// The remembered sign-in's files as they are found, seen by fresh starts of the program.
class TestStoreFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sealThatDoesNotOpenGivesNoPassword_data();
    void sealThatDoesNotOpenGivesNoPassword();
    void settingsThatAreNoFile_data();
    void settingsThatAreNoFile();
    void keysThatAreNoFile_data();
    void keysThatAreNoFile();
    void twoSignInsAtOnceLeaveOneWhole();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("myini.ini")); }

    settingstest::PrivateHome m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_elsewhere; // someone else's files
};

void TestStoreFiles::initTestCase()
{
    test::prepareEnvironment();
    QVERIFY(m_home.enter());
}

void TestStoreFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_elsewhere = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_elsewhere->isValid());
    QFile::remove(m_home.keyFile());
}

void TestStoreFiles::cleanup()
{
    QFile::remove(m_home.keyFile());
    QDir(m_home.keyFile()).removeRecursively();
    m_dir.reset();
    m_elsewhere.reset();
}

void TestStoreFiles::sealThatDoesNotOpenGivesNoPassword_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("upass");
    QTest::newRow("one character of the seal changed") << "flip"
                                                       << "";
    QTest::newRow("another key") << "other key"
                                 << "";
    QTest::newRow("a key file too short") << "short key"
                                          << "";
    QTest::newRow("no key file") << "no key"
                                 << "";
    QTest::newRow("a folder for a key file") << "key folder"
                                             << "";
    QTest::newRow("the key file a link to /dev/zero") << "key zero"
                                                      << "";
    QTest::newRow("an older file's plain password") << "plain"
                                                    << "oldpass1";
}

void TestStoreFiles::sealThatDoesNotOpenGivesNoPassword()
{
    QFETCH(QString, change);
    QFETCH(QString, upass);
    const Probe probe(m_dir->path());
    QVERIFY(probe.write({"user1", "secret1", RememberMarkText}));
    QCOMPARE(probe.read().upass, QStringLiteral("secret1"));

    const QString key = m_home.keyFile();
    QByteArray ini = settingstest::readBytes(iniPath());
    const qsizetype seal = ini.indexOf("Upass=K1F.") + 10;
    QVERIFY(seal > 10);
    if (change == "flip") {
        ini[seal + 20] = ini[seal + 20] == 'A' ? 'B' : 'A';
        settingstest::writeBytes(iniPath(), ini);
    } else if (change == "other key") {
        settingstest::writeBytes(key, QByteArray(32, 'k'));
    } else if (change == "short key") {
        settingstest::writeBytes(key, settingstest::readBytes(key).left(16));
    } else if (change == "no key") {
        QVERIFY(QFile::remove(key));
    } else if (change == "key folder") {
        QVERIFY(QFile::remove(key));
        QVERIFY(QDir().mkdir(key));
    } else if (change == "key zero") {
        QVERIFY(QFile::remove(key));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), key));
    } else if (change == "plain") {
        ini.replace(seal - 4, ini.indexOf('\r', seal) - seal + 4, "oldpass1");
        settingstest::writeBytes(iniPath(), ini);
    }
    const QByteArray before = settingstest::readBytes(iniPath());
    const Triple read = probe.read();
    QCOMPARE(read.uname, QStringLiteral("user1"));
    QCOMPARE(read.upass, upass);
    QCOMPARE(read.remUser, RememberMarkText);
    // Nothing is written until the user signs in again.
    QCOMPARE(settingstest::readBytes(iniPath()), before);
}

void TestStoreFiles::settingsThatAreNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device") << "device";
    QTest::newRow("link to someone else's file") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("folder") << "folder";
}

void TestStoreFiles::settingsThatAreNoFile()
{
    QFETCH(QString, kind);
    const QString target = m_elsewhere->filePath(QStringLiteral("theirs.ini"));
    const QByteArray theirs = "[UserInfo]\r\nUname=theirs\r\n";
    settingstest::writeBytes(target, theirs);
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther));
    const unsigned targetMode = modeOf(target);
    if (kind == "fifo")
        QVERIFY(makeFifo(iniPath()));
    else if (kind == "device")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), iniPath()));
    else if (kind == "link")
        QVERIFY(QFile::link(target, iniPath()));
    else if (kind == "dangling")
        QVERIFY(QFile::link(m_elsewhere->filePath(QStringLiteral("gone.ini")), iniPath()));
    else
        QVERIFY(QDir().mkdir(iniPath()));

    const Probe probe(m_dir->path());
    qint64 elapsed = 0;
    const Triple read = probe.read(&elapsed);
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(read.uname, QString());
    QCOMPARE(read.upass, QString());
    QCOMPARE(read.remUser, QString());

    QVERIFY(probe.write({"user1", "secret1", RememberMarkText}, &elapsed));
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    // Nothing on the far side of a link is rewritten or given another mode.
    QCOMPARE(settingstest::readBytes(target), theirs);
    QCOMPARE(modeOf(target), targetMode);
    QVERIFY(!QFileInfo::exists(m_elsewhere->filePath(QStringLiteral("gone.ini"))));
    if (kind == "folder") {
        QVERIFY(QFileInfo(iniPath()).isDir());
        return;
    }
    // What stood there is replaced by a file of our own, holding the new values.
    QVERIFY(S_ISREG(modeOf(iniPath())));
    QCOMPARE(modeOf(iniPath()) & 0777, 0600u);
    QCOMPARE(probe.read().upass, QStringLiteral("secret1"));
}

void TestStoreFiles::keysThatAreNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device") << "device";
    QTest::newRow("link to someone else's 32 bytes") << "link";
    QTest::newRow("dangling link") << "dangling";
}

void TestStoreFiles::keysThatAreNoFile()
{
    QFETCH(QString, kind);
    const Probe probe(m_dir->path());
    QVERIFY(probe.write({"user1", "secret1", RememberMarkText}));
    const QString key = m_home.keyFile();
    const QByteArray ownKey = settingstest::readBytes(key);
    QCOMPARE(ownKey.size(), 32);
    QVERIFY(QFile::remove(key));
    // Someone else's readable file of exactly a key's size.
    const QString target = m_elsewhere->filePath(QStringLiteral("their.key"));
    settingstest::writeBytes(target, ownKey);
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const unsigned targetMode = modeOf(target);
    if (kind == "fifo")
        QVERIFY(makeFifo(key));
    else if (kind == "device")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), key));
    else if (kind == "link")
        QVERIFY(QFile::link(target, key));
    else
        QVERIFY(QFile::link(m_elsewhere->filePath(QStringLiteral("gone.key")), key));

    qint64 elapsed = 0;
    const Triple read = probe.read(&elapsed);
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(read.uname, QStringLiteral("user1"));
    QCOMPARE(read.upass, QString()); // not opened with a key that is not ours

    QVERIFY(probe.write({"user2", "secret2", RememberMarkText}, &elapsed));
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(settingstest::readBytes(target), ownKey);
    QCOMPARE(modeOf(target), targetMode);
    // A key of our own took the place, and the new seal opens with it.
    QVERIFY(S_ISREG(modeOf(key)));
    QCOMPARE(modeOf(key) & 0777, 0600u);
    QCOMPARE(probe.read().upass, QStringLiteral("secret2"));
}

void TestStoreFiles::twoSignInsAtOnceLeaveOneWhole()
{
    const Probe probe(m_dir->path());
    QVERIFY(probe.write({"alice1", "alicepass", RememberMarkText}));
    const QString rounds = QStringLiteral("200");
    std::unique_ptr<QProcess> alice(
        probe.start({"write", "alice1", "alicepass", RememberMarkText, rounds}));
    std::unique_ptr<QProcess> bob(probe.start({"write", "bob222", "bobpass", "", rounds}));
    std::unique_ptr<QProcess> reader(probe.start({"read", rounds}));
    for (QProcess *process : {alice.get(), bob.get(), reader.get()}) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
    }
    const auto whole = [](const Triple &t) {
        return (t.uname == "alice1" && t.upass == "alicepass" && t.remUser == RememberMarkText) ||
               (t.uname == "bob222" && t.upass == "bobpass" && t.remUser.isEmpty());
    };
    const QList<QByteArray> seen = reader->readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(seen.size(), rounds.toInt());
    int mixed = 0;
    for (const QByteArray &line : seen)
        mixed += whole(parseTriple(line)) ? 0 : 1;
    QCOMPARE(mixed, 0);
    QVERIFY(whole(probe.read()));
}

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "tst_storefiles.moc"
