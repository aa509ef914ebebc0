// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "store/IniFile.h"

#include "SettingsTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kelvo;

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void readValue_data();
    void readValue();
    void cutNeverSplitsACharacter_data();
    void cutNeverSplitsACharacter();
    void writeValue_data();
    void writeValue();
    void refusesWhatWouldBreakTheFile_data();
    void refusesWhatWouldBreakTheFile();
    void fileIsOwnerOnly();
    void fullDiskKeepsOldFile();
    void readOnlyFileIsLeftAlone();
    void unusablePathsReportFailure_data();
    void unusablePathsReportFailure();
};

void TestIniFile::readValue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray def = "<default>";
    QTest::newRow("empty file") << QByteArray() << QByteArray("k") << def;
    QTest::newRow("plain") << QByteArray("[S]\r\nk=v\r\n") << QByteArray("k") << QByteArray("v");
    QTest::newRow("LF, no final ending")
        << QByteArray("[S]\nk=v") << QByteArray("k") << QByteArray("v");
    QTest::newRow("empty value is not the default")
        << QByteArray("[S]\nk=\n") << QByteArray("k") << QByteArray();
    QTest::newRow("key case") << QByteArray("[s]\nKEY=v\n") << QByteArray("key") << QByteArray("v");
    QTest::newRow("blanks and tabs round name and value")
        << QByteArray("  [ S ]  \n \t k \t=  a b \t\n") << QByteArray("k") << QByteArray("a b");
    QTest::newRow("double quotes")
        << QByteArray("[S]\nk= \" a \" \n") << QByteArray("k") << QByteArray(" a ");
    QTest::newRow("single quotes")
        << QByteArray("[S]\nk='a'\n") << QByteArray("k") << QByteArray("a");
    QTest::newRow("one pair only")
        << QByteArray("[S]\nk=\"\"a\"\"\n") << QByteArray("k") << QByteArray("\"a\"");
    QTest::newRow("mixed quotes stay")
        << QByteArray("[S]\nk=\"a'\n") << QByteArray("k") << QByteArray("\"a'");
    QTest::newRow("a lone quote stays")
        << QByteArray("[S]\nk=\"\n") << QByteArray("k") << QByteArray("\"");
    QTest::newRow("first '=' splits")
        << QByteArray("[S]\nk=a=b\n") << QByteArray("k") << QByteArray("a=b");
    QTest::newRow("key in another section") << QByteArray("[T]\nk=v\n") << QByteArray("k") << def;
    QTest::newRow("key before any section") << QByteArray("k=v\n[S]\n") << QByteArray("k") << def;
    QTest::newRow("comment is no key") << QByteArray("[S]\n;k=v\n") << QByteArray("k") << def;
    QTest::newRow("first key wins")
        << QByteArray("[S]\nk=1\nk=2\n") << QByteArray("k") << QByteArray("1");
    // 0x81 0x41 and 0x81 0x61 are two different characters, though their trail bytes differ
    // only in ASCII case.
    QTest::newRow("case never folds a trail byte")
        << QByteArray("[S]\n\x81\x61=v\n") << QByteArray("\x81\x41") << def;
    QTest::newRow("Chinese key") << QByteArray("[S]\n\xce\xc4=v\n") << QByteArray("\xce\xc4")
                                 << QByteArray("v");
    QTest::newRow("header without ']' is no header")
        << QByteArray("[S]\n[T\nk=v\n") << QByteArray("k") << QByteArray("v");
}

void TestIniFile::readValue()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    QCOMPARE(ini::readValue(content, "S", key, "<default>", 259), expected);
}

void TestIniFile::cutNeverSplitsACharacter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray zhong = "\xd6\xd0"; // 中
    QTest::newRow("fits") << QByteArray(259, 'a') << 259 << QByteArray(259, 'a');
    QTest::newRow("one byte over") << QByteArray(260, 'a') << 259 << QByteArray(259, 'a');
    QTest::newRow("character across the cut")
        << QByteArray(258, 'a') + zhong << 259 << QByteArray(258, 'a');
    QTest::newRow("character ending at the cut")
        << QByteArray(257, 'a') + zhong + "b" << 259 << QByteArray(257, 'a') + zhong;
    // Trail bytes look like ASCII letters: only walking from the start tells them apart.
    QTest::newRow("trail byte that looks like a letter")
        << QByteArray("\x81\x41\x81\x41\x81\x41") << 5 << QByteArray("\x81\x41\x81\x41");
    QTest::newRow("no bytes") << QByteArray("abc") << 0 << QByteArray();
    QTest::newRow("less than none") << QByteArray("abc") << -1 << QByteArray();
    QTest::newRow("quotes come off before the cut")
        << QByteArray("\"abcd\"") << 4 << QByteArray("abcd");
}

void TestIniFile::cutNeverSplitsACharacter()
{
    QFETCH(QByteArray, value);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(ini::readValue("[S]\r\nk=" + value + "\r\n", "S", "k", "", maxBytes), expected);
}

void TestIniFile::writeValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file uses CRLF")
        << QByteArray() << QByteArray("k") << QByteArray("v") << QByteArray("[S]\r\nk=v\r\n");
    QTest::newRow("empty value stays a key")
        << QByteArray() << QByteArray("k") << QByteArray() << QByteArray("[S]\r\nk=\r\n");
    QTest::newRow("replace keeps the file's spelling and LF")
        << QByteArray("[s]\n  K = old \n") << QByteArray("k") << QByteArray("new")
        << QByteArray("[s]\nK=new\n");
    QTest::newRow("new key after the section's last key, before its comments")
        << QByteArray("[S]\r\na=1\r\n; note\r\n\r\n[T]\r\nb=2\r\n") << QByteArray("k")
        << QByteArray("v") << QByteArray("[S]\r\na=1\r\nk=v\r\n; note\r\n\r\n[T]\r\nb=2\r\n");
    QTest::newRow("new key in an empty section")
        << QByteArray("[S]\n[T]\n") << QByteArray("k") << QByteArray("v")
        << QByteArray("[S]\nk=v\n[T]\n");
    QTest::newRow("new key after a last line without ending")
        << QByteArray("[S]\na=1") << QByteArray("k") << QByteArray("v")
        << QByteArray("[S]\na=1\nk=v");
    QTest::newRow("missing section appended in the file's ending")
        << QByteArray("[T]\nk=1\n") << QByteArray("k") << QByteArray("v")
        << QByteArray("[T]\nk=1\n[S]\nk=v\n");
    QTest::newRow("missing section after a last line without ending")
        << QByteArray("; c") << QByteArray("k") << QByteArray("v")
        << QByteArray("; c\r\n[S]\r\nk=v\r\n");
    QTest::newRow("only the first section of the name")
        << QByteArray("[S]\nk=1\n[S]\nk=2\n") << QByteArray("k") << QByteArray("v")
        << QByteArray("[S]\nk=v\n[S]\nk=2\n");
    QTest::newRow("commented key is not replaced")
        << QByteArray("[S]\n;k=1\n") << QByteArray("k") << QByteArray("v")
        << QByteArray("[S]\nk=v\n;k=1\n");
    QTest::newRow("odd bytes elsewhere survive")
        << QByteArray("\xef\xbb\xbf; \xff\xfe\n[S]\r\nk=1\n\x01\n") << QByteArray("k")
        << QByteArray("\xa1\xcc")
        << QByteArray("\xef\xbb\xbf; \xff\xfe\n[S]\r\nk=\xa1\xcc\n\x01\n");
}

void TestIniFile::writeValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QByteArray content = before;
    QVERIFY(ini::writeValue(content, "S", key, value));
    QCOMPARE(content, after);
    QCOMPARE(ini::readValue(content, "S", key, "<default>", 259), value);
}

void TestIniFile::refusesWhatWouldBreakTheFile_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("line break in the value")
        << QByteArray("S") << QByteArray("k") << QByteArray("a\n[T]\nx=1");
    QTest::newRow("carriage return in the value")
        << QByteArray("S") << QByteArray("k") << QByteArray("a\rb");
    QTest::newRow("NUL in the value")
        << QByteArray("S") << QByteArray("k") << QByteArray("a\0b", 3);
    QTest::newRow("'=' in the key") << QByteArray("S") << QByteArray("k=x") << QByteArray("v");
    QTest::newRow("empty key") << QByteArray("S") << QByteArray() << QByteArray("v");
    QTest::newRow("comment key") << QByteArray("S") << QByteArray(";k") << QByteArray("v");
    QTest::newRow("']' in the section") << QByteArray("S]") << QByteArray("k") << QByteArray("v");
    QTest::newRow("blank at a name's end")
        << QByteArray("S") << QByteArray("k ") << QByteArray("v");
}

void TestIniFile::refusesWhatWouldBreakTheFile()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    const QByteArray before = "[S]\r\nk=old\r\n";
    QByteArray content = before;
    QVERIFY(!ini::writeValue(content, section, key, value));
    QCOMPARE(content, before);
}

void TestIniFile::fileIsOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    settingstest::writeBytes(path, "; older, readable by all\n[S]\nk=old\n");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther));
    QVERIFY(IniFile(path).setValue("S", "k", "new"));
    QCOMPARE(settingstest::readBytes(path), QByteArray("; older, readable by all\n[S]\nk=new\n"));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(IniFile(path).value("s", "K", "", 259), QByteArray("new"));
    // Nothing is left beside the file but its lock file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"p.ini", "p.ini.lock"}));
}

void TestIniFile::fullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    const QByteArray before = "[S]\r\nk=old\r\nother=keep\r\n";
    settingstest::writeBytes(path, before);

    // Writes past 16 bytes fail as they would on a full disk.
    rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{16, saved.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = IniFile(path).setValue("S", "k", QByteArray(64, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QCOMPARE(settingstest::readBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"p.ini", "p.ini.lock"}));
}

// A file its owner made read-only fails the write, as the platform's own write does.
void TestIniFile::readOnlyFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    const QByteArray before = "[S]\r\nk=old\r\n";
    settingstest::writeBytes(path, before);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(!IniFile(path).setValue("S", "k", "new"));
    QCOMPARE(settingstest::readBytes(path), before);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0444u);
    QCOMPARE(IniFile(path).value("S", "k", "", 259), QByteArray("old"));
}

void TestIniFile::unusablePathsReportFailure_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("folder is a file") << "file/p.ini";
    QTest::newRow("folder missing") << "missing/p.ini";
    QTest::newRow("file is a folder") << "folder";
}

void TestIniFile::unusablePathsReportFailure()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    settingstest::writeBytes(dir.filePath(QStringLiteral("file")), "[S]\nk=v\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(relative);
    QVERIFY(!IniFile(path).setValue("S", "k", "v"));
    QCOMPARE(IniFile(path).value("S", "k", "dflt", 259), QByteArray("dflt"));
    QCOMPARE(settingstest::readBytes(dir.filePath(QStringLiteral("file"))),
             QByteArray("[S]\nk=v\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
