// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DemoService.h"
#include "ServiceProbe.h"
#include "TestEnvironment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

int modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0
               ? static_cast<int>(status.st_mode & 07777)
               : -1;
}

// A second connection to the service's database, holding a read transaction: a write of the
// service then keeps its journal until the reader lets go.
class Reader
{
public:
    explicit Reader(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK ||
            sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM accounts;", nullptr, nullptr,
                         nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~Reader() { release(); }
    bool reading() const { return m_db != nullptr; }
    void release()
    {
        if (m_db)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

// What the service leaves where others could read it: its database with the password hashes,
// the journal of that database, and its own environment.
class TestDemoSecrets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        prepareEnvironment();
        // As a user's shell has it: new files readable by everyone.
        ::umask(022);
    }

    void databaseIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("made by the service") << false;
        QTest::newRow("left readable by an earlier run") << true;
    }
    void databaseIsOwnerOnly()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("accounts.sqlite");
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QCOMPARE(modeOf(path), 0644);
        }
        DemoService service;
        QVERIFY(service.start({.extraArguments = {"--db", path}}));
        QCOMPARE(modeOf(path), 0600);

        Reader reader(path);
        QVERIFY(reader.reading());
        QNetworkAccessManager manager;
        const QString signUp = softAddress(
            service.baseUrl(),
            {{"do", "reg"}, {"uname", "journal01"}, {"upass", "pw123456"}, {"uinfo", "1"}});
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(signUp))));
        const QString journal = path + "-journal";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(journal), 2500);
        const int journalMode = modeOf(journal);
        reader.release();
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        QCOMPARE(journalMode, 0600);
        for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files))
            QVERIFY2(modeOf(file.filePath()) == 0600, qPrintable(file.fileName()));
    }

    // The demo password is read once at start; /proc/PID/environ, readable by the user's other
    // programs, no longer shows it.
    void passwordLeavesTheEnvironment()
    {
        const QString password = QStringLiteral("Env-Pw-4711");
        DemoService service;
        QVERIFY(service.start({.demoUser = "secret01", .demoPassword = password}));
        QFile environment(QString("/proc/%1/environ").arg(service.processId()));
        QVERIFY(environment.open(QIODevice::ReadOnly));
        const QByteArray block = environment.readAll();
        QVERIFY(block.contains("PATH="));
        QVERIFY(!block.contains("KELVO_DEMO_PASSWORD"));
        QVERIFY(!block.contains(password.toUtf8()));
        const QString signIn = softAddress(
            service.baseUrl(), {{"do", "login"}, {"uname", "secret01"}, {"upass", password}});
        QCOMPARE(httpGet(signIn).text(), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestDemoSecrets)
#include "tst_demosecrets.moc"
