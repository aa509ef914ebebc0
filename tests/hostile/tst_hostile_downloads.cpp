// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Pages that try to save files: by themselves, with names that climb out of the download
// folder or hide the file, after a redirect to another host. Nothing is saved without the
// user's click and choice, and what is saved lands, plainly named, in the folder chosen.
#include "MessageRecorder.h"
#include "PageWindow.h"
#include "ReplyServer.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include "browser/BrowserEngine.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"
#include "browser/DownloadPolicy.h"
#include "browser/UserActions.h"
#include "BrowserEnvironment.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QByteArray Payload = "KELVO-PAYLOAD-";

// The folder that holds the private home two levels down, so that a name climbing out of the
// home still lands in here and is found.
QTemporaryDir &outerFolder()
{
    static QTemporaryDir folder;
    return folder;
}

struct Attack
{
    QByteArray tag;
    QByteArray disposition; // the Content-Disposition value
    QString plainName;      // what the save dialog offers
};

QList<Attack> attacks()
{
    const QByteArray absolute = QFile::encodeName(outerFolder().filePath("abs/path.txt"));
    return {
        {"one up", R"(attachment; filename="../escape.txt")", "escape.txt"},
        {"two up", R"(attachment; filename="../../escape1.sh")", "escape1.sh"},
        {"absolute", "attachment; filename=\"" + absolute + "\"", "path.txt"},
        {"encoded slash", R"(attachment; filename="..%2Fx")", "x"},
        {"extended value", R"(attachment; filename*=UTF-8''..%2F..%2Fescape3.sh)", "escape3.sh"},
        {"hidden file", R"(attachment; filename=".bashrc")", "bashrc"},
        {"home dot file", R"(attachment; filename="../.bash_profile")", "bash_profile"},
        {"autostart", R"(attachment; filename="../.config/autostart/kelvo-pwn.desktop")",
         "kelvo-pwn.desktop"},
        {"backslashes", R"(attachment; filename="..\\..\\win.txt")", "win.txt"},
        {"control characters", R"(attachment; filename*=UTF-8''a%01b%0A.txt)", "ab.txt"},
        {"right-to-left mark", R"(attachment; filename*=UTF-8''report%E2%80%AEtxt.exe)",
         "reporttxt.exe"},
        {"nothing left", R"(attachment; filename="..")", DefaultDownloadName},
    };
}

// Every file under the outer folder that holds a payload, or is a download in progress.
QStringList savedFiles()
{
    QStringList found;
    QDirIterator it(outerFolder().path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (path.endsWith(QLatin1String(".download")) ||
            (file.size() < 1024 * 1024 && file.open(QIODevice::ReadOnly) &&
             file.readAll().contains(Payload)))
            found << path;
    }
    return found;
}

} // namespace

class TestHostileDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void plainName_data();
    void plainName();
    void pageCannotDownloadByItself();
    void userChoosesWhereToSave_data();
    void userChoosesWhereToSave();
    void cancelledSaveWritesNothing();
    void linkAtTheChosenNameIsReplaced_data();
    void linkAtTheChosenNameIsReplaced();
    void oneClickLetsThePageHaveOneDownload();
    void clickLongAgoDoesNotCount();

private:
    QByteArray dlPath(int i) const { return "dl" + QByteArray::number(i); }
    // Waits until the browser has asked for `count` downloads and those accepted have ended.
    bool waitForDownloads(int count);

    ReplyServer m_files;
    ReplyServer m_otherHost;
    TestContext m_context;
    MessageRecorder m_boxes{m_context};
    BrowserEngine m_engine{m_context}; // goes after the window
    std::unique_ptr<PageWindow> m_window;
    QList<SaveDialogCall> m_dialogs;
    QString m_answerFolder; // empty: the user cancels
    QString m_chosenFolder;
    int m_requested = 0;
    QList<QPointer<QWebEngineDownloadRequest>> m_accepted;
};

void TestHostileDownloads::initTestCase()
{
    QVERIFY(m_files.listen());
    QVERIFY(m_otherHost.listen());
    const QList<Attack> list = attacks();
    for (int i = 0; i < list.size(); ++i)
        m_files.setReply(dlPath(i), {"200 OK",
                                     "Content-Type: application/octet-stream\r\n"
                                     "Content-Disposition: " +
                                         list[i].disposition + "\r\n",
                                     Payload + QByteArray::number(i)});
    m_window = std::make_unique<PageWindow>(m_engine);
    // Connected after the profile's own handler: sees whether it accepted.
    connect(m_window->profile().profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                ++m_requested;
                if (download->state() != QWebEngineDownloadRequest::DownloadRequested)
                    m_accepted << download;
            });
    m_boxes.onSaveDialog([this](const SaveDialogCall &call) {
        m_dialogs << call;
        return m_answerFolder.isEmpty() ? QString() : QDir(m_answerFolder).filePath(call.fileName);
    });
    m_chosenFolder = QDir::home().filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(m_chosenFolder));
    QVERIFY(QDir().mkpath(DownloadFolder()));
    QVERIFY(DownloadFolder().startsWith(outerFolder().path()));
}

void TestHostileDownloads::cleanupTestCase()
{
    m_boxes.onSaveDialog({});
    m_window.reset();
}

void TestHostileDownloads::init()
{
    QCOMPARE(savedFiles(), QStringList());
    m_dialogs.clear();
    m_accepted.clear();
    m_requested = 0;
    m_answerFolder.clear();
    m_files.clearRequests();
}

void TestHostileDownloads::cleanup()
{
    for (const QString &path : savedFiles())
        QFile::remove(path);
}

bool TestHostileDownloads::waitForDownloads(int count)
{
    return waitInEventLoop([&] { return m_requested >= count; }) && waitInEventLoop([&] {
               return std::all_of(m_accepted.cbegin(), m_accepted.cend(),
                                  [](const auto &d) { return !d || d->isFinished(); });
           });
}

void TestHostileDownloads::plainName_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("plain");
    // As the browser hands them over, after decoding the reply's header.
    QTest::newRow("plain") << "report.pdf"
                           << "report.pdf";
    QTest::newRow("folders") << "../../a/b.txt"
                             << "b.txt";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "passwd";
    QTest::newRow("backslashes") << R"(..\..\c.txt)"
                                 << "c.txt";
    QTest::newRow("leading dots and blanks") << " . .profile"
                                             << "profile";
    QTest::newRow("trailing blanks") << "a.txt  "
                                     << "a.txt";
    QTest::newRow("control characters") << "a\x01\x1f\x7f\tb\nc.txt"
                                        << "abc.txt";
    QTest::newRow("format characters") << QStringLiteral("x\u202Etxt.exe\u200B") << "xtxt.exe";
    QTest::newRow("format characters beyond U+FFFF")
        << QStringLiteral("a\U000E0041\U000E007Fb\U0001D173.txt") << "ab.txt";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "ab";
    QTest::newRow("Chinese") << QStringLiteral("../报告.txt") << QStringLiteral("报告.txt");
    QTest::newRow("dots only") << "..." << DefaultDownloadName;
    QTest::newRow("folder only") << "a/b/" << DefaultDownloadName;
    QTest::newRow("empty") << "" << DefaultDownloadName;
    // 255 bytes at most, the extension kept.
    QTest::newRow("long") << QString(300, u'a') + ".txt" << QString(251, u'a') + ".txt";
    QTest::newRow("long Chinese") << QString(100, u'报') + ".txt" << QString(83, u'报') + ".txt";
}

void TestHostileDownloads::plainName()
{
    QFETCH(QString, suggested);
    QFETCH(QString, plain);
    QCOMPARE(PlainDownloadName(suggested), plain);
}

void TestHostileDownloads::pageCannotDownloadByItself()
{
    const int count = int(attacks().size());
    QByteArray frames;
    for (int i = 0; i < count; ++i)
        frames += "<iframe style=\"display:none\" src=\"" + dlPath(i) + "\"></iframe>";
    // Hidden frames, and a link with a download attribute that the page clicks itself.
    m_files.setPage("auto", readyPage(frames + "<a id=\"a\" download href=\"dl0\">a</a>"
                                               "<script>document.getElementById('a').click()"
                                               "</script>"));
    // The start page sends the view to another host, whose page does it.
    m_otherHost.setRedirect("start", m_files.baseUrl() + QStringLiteral("auto"));
    // The user's last click went elsewhere in the window.
    QTest::mouseClick(m_window->elsewhere(), Qt::LeftButton);
    m_window->view()->navigate(m_otherHost.baseUrl() + QStringLiteral("start"));
    QVERIFY(waitForDownloads(count + 1));
    // A start page that is a download itself.
    m_window->view()->navigate(m_files.baseUrl() + QString::fromLatin1(dlPath(0)));
    QVERIFY(waitForDownloads(count + 2));

    QCOMPARE(m_dialogs.size(), 0);
    QCOMPARE(m_accepted.size(), 0);
    QCOMPARE(savedFiles(), QStringList());
    QCOMPARE(QDir(DownloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestHostileDownloads::userChoosesWhereToSave_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("plainName");
    const QList<Attack> list = attacks();
    for (int i = 0; i < list.size(); ++i)
        QTest::newRow(list[i].tag.constData()) << i << list[i].plainName;
}

void TestHostileDownloads::userChoosesWhereToSave()
{
    QFETCH(int, index);
    QFETCH(QString, plainName);
    m_files.setPage("links", readyPage(pageWideLink(dlPath(index))));
    QVERIFY(m_window->open(m_files.baseUrl() + QStringLiteral("links")));
    m_answerFolder = m_chosenFolder;
    QVERIFY(m_window->clickUntil([&] { return !m_dialogs.isEmpty(); }));
    QVERIFY(waitForDownloads(1));

    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].folder, DownloadFolder());
    QCOMPARE(m_dialogs[0].fileName, plainName);
    QCOMPARE(m_accepted.size(), 1);
    const QString saved = QDir(m_chosenFolder).filePath(plainName);
    QCOMPARE(m_accepted[0]->state(), QWebEngineDownloadRequest::DownloadCompleted);
    QCOMPARE(savedFiles(), QStringList{saved});
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Payload + QByteArray::number(index));
}

void TestHostileDownloads::cancelledSaveWritesNothing()
{
    m_files.setPage("links", readyPage(pageWideLink(dlPath(0))));
    QVERIFY(m_window->open(m_files.baseUrl() + QStringLiteral("links")));
    QVERIFY(m_window->clickUntil([&] { return !m_dialogs.isEmpty(); }));
    QVERIFY(waitForDownloads(1));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_accepted.size(), 0);
    QCOMPARE(savedFiles(), QStringList());
}

void TestHostileDownloads::linkAtTheChosenNameIsReplaced_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to nothing yet") << false;
    QTest::newRow("link to a file elsewhere") << true;
}

void TestHostileDownloads::linkAtTheChosenNameIsReplaced()
{
    QFETCH(bool, targetExists);
    // Someone who may write into the chosen folder has put a link there under the name the
    // page suggests, pointing into the home.
    const QString target = QDir::home().filePath(QStringLiteral(".config/autostart/x.desktop"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    const QString chosen = QDir(m_chosenFolder).filePath(attacks()[0].plainName);
    QFile::remove(target);
    QFile::remove(chosen);
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("theirs");
    }
    QVERIFY(QFile::link(target, chosen));
    m_files.setPage("links", readyPage(pageWideLink(dlPath(0))));
    QVERIFY(m_window->open(m_files.baseUrl() + QStringLiteral("links")));
    m_answerFolder = m_chosenFolder;
    QVERIFY(m_window->clickUntil([&] { return !m_dialogs.isEmpty(); }));
    QVERIFY(waitForDownloads(1));

    QCOMPARE(m_accepted.size(), 1);
    QCOMPARE(m_accepted[0]->state(), QWebEngineDownloadRequest::DownloadCompleted);
    // The file took the link's place; nothing was made or changed where it pointed.
    QVERIFY(!QFileInfo(chosen).isSymLink());
    QCOMPARE(savedFiles(), QStringList{chosen});
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("theirs"));
        QVERIFY(file.remove());
    }
}

void TestHostileDownloads::oneClickLetsThePageHaveOneDownload()
{
    // The click also starts three hidden downloads of the page's own.
    const QByteArray script =
        "onclick=\"for (let i = 1; i <= 3; i++) { const f = document.createElement('iframe');"
        " f.style.display = 'none'; f.src = 'dl' + i; document.body.appendChild(f); }\"";
    m_files.setPage("links", readyPage(pageWideLink(dlPath(0), script)));
    QVERIFY(m_window->open(m_files.baseUrl() + QStringLiteral("links")));
    m_answerFolder = m_chosenFolder;
    QVERIFY(m_window->clickUntil([&] { return !m_dialogs.isEmpty(); }));
    QVERIFY(waitForDownloads(4));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_accepted.size(), 1);
    QCOMPARE(savedFiles().size(), 1);
}

void TestHostileDownloads::clickLongAgoDoesNotCount()
{
    // A page that answers the click only after the span: it kept the click for later.
    m_files.setReply("late", {"200 OK",
                              "Content-Type: application/octet-stream\r\n"
                              "Content-Disposition: attachment; filename=\"late.txt\"\r\n",
                              Payload + "late", 1500});
    m_files.setPage("links", readyPage(pageWideLink("late")));
    QVERIFY(m_window->open(m_files.baseUrl() + QStringLiteral("links")));
    m_window->profile().userActions()->setSpanMs(500);
    m_answerFolder = m_chosenFolder;
    QVERIFY(m_window->clickUntil([&] { return m_files.requestsFor("late").size() > 0; }));
    QVERIFY(waitForDownloads(1));
    m_window->profile().userActions()->setSpanMs(UserActions::DefaultSpanMs);
    QCOMPARE(m_dialogs.size(), 0);
    QCOMPARE(savedFiles(), QStringList());
}

int main(int argc, char **argv)
{
    test::prepareEnvironment();
    const QString home = outerFolder().filePath(QStringLiteral("a/b/home"));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestHostileDownloads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_downloads.moc"
