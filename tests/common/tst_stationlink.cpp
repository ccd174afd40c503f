// SPDX-License-Identifier: GPL-3.0-or-later
// The window classes of the station programs: who may take a name, and the folder that holds
// the names when the session has none; and the mark id an operation test finds on its command
// line.
#include "core/platform.h"
#include "core/stationlink.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using core::StationLink;
using namespace Qt::StringLiterals;

namespace {

const QString kClass = QStringLiteral("WinTest");

constexpr QFile::Permissions kAllPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
    QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Whether `link` gets `message` when it is posted to its class.
bool answers(StationLink& link, int message)
{
    QSignalSpy messages(&link, &StationLink::messageReceived);
    if (!StationLink::post(kClass, message))
        return false;
    return messages.wait(5000) && messages.first().first().toInt() == message;
}

} // namespace

class tst_StationLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void secondLinkLeavesALiveOneAlone();
    void busyProgramKeepsItsName();
    void whatIsAtTheName_data();
    void whatIsAtTheName();
    void fallbackFolderIsTheUsersOwn_data();
    void fallbackFolderIsTheUsersOwn();
    void unsafeFallbackFolderIsRefused_data();
    void unsafeFallbackFolderIsRefused();
    void markId_data();
    void markId();

private:
    // Names in a session folder of this test alone.
    void useSessionFolder() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_session->path())); }
    // No session folder: names fall back to a folder in this test's temp folder.
    void useFallback()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
    }
    QString fallbackFolder() const
    {
        return m_temp->filePath(QStringLiteral("tandrel-") + core::platform::userKey());
    }

    std::unique_ptr<QTemporaryDir> m_session;
    std::unique_ptr<QTemporaryDir> m_temp;
    QByteArray m_tmpdir;
};

void tst_StationLink::init()
{
#ifdef Q_OS_WIN
    // A window class there: no folder, no socket, nothing left behind.
    static const QStringList everywhere = {QStringLiteral("secondLinkLeavesALiveOneAlone"),
                                           QStringLiteral("markId")};
    if (!everywhere.contains(QString::fromLatin1(QTest::currentTestFunction())))
        QSKIP("the names of local sockets: Windows announces a window class instead");
#endif
    m_tmpdir = qgetenv("TMPDIR");
    m_session = std::make_unique<QTemporaryDir>();
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_session->isValid() && m_temp->isValid());
    useSessionFolder();
}

void tst_StationLink::cleanup()
{
    if (m_tmpdir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
}

void tst_StationLink::secondLinkLeavesALiveOneAlone()
{
    StationLink first(kClass);
    QVERIFY(first.isAnnounced());
    {
        StationLink second(kClass);
        QVERIFY(!second.isAnnounced());
    }
    QVERIFY(StationLink::exists(kClass));
    QVERIFY(answers(first, core::RestoreClientMessage));
}

void tst_StationLink::busyProgramKeepsItsName()
{
    StationLink first(kClass);
    QVERIFY(first.isAnnounced());
    // A program that takes no connections for a while (a long statement): connections wait
    // until its queue is full, and the next one waits in vain.
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    for (int i = 0; i < 80; ++i) {
        waiting.push_back(std::make_unique<QLocalSocket>());
        waiting.back()->connectToServer(StationLink::serverName(kClass));
    }
    QLocalSocket late;
    late.connectToServer(StationLink::serverName(kClass));
    QVERIFY(!late.waitForConnected(200));
    QVERIFY(StationLink::exists(kClass));
    {
        StationLink second(kClass);
        QVERIFY(!second.isAnnounced());
    }
    QVERIFY(core::platform::isLocalSocket(StationLink::serverName(kClass)));
    // Back at work, it takes the waiting connections and answers again.
    waiting.clear();
    QTRY_VERIFY_WITH_TIMEOUT(answers(first, core::RestoreClientMessage), 10000);
}

void tst_StationLink::whatIsAtTheName_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a socket of a program that ended uncleanly") << QStringLiteral("socket") << true;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << false;
}

void tst_StationLink::whatIsAtTheName()
{
    QFETCH(QString, left);
    QFETCH(bool, taken);
    const QString name = StationLink::serverName(kClass);
    if (left == u"socket")
        QVERIFY(leaveStaleSocket(name));
    else if (left == u"file")
        QVERIFY(writeFile(name, "mine"));
    else
        QVERIFY(QDir().mkpath(name));
    QVERIFY(!StationLink::exists(kClass));

    StationLink link(kClass);
    QCOMPARE(link.isAnnounced(), taken);
    if (taken) {
        QVERIFY(answers(link, 7));
    } else {
        QVERIFY(!StationLink::post(kClass, 7));
        QCOMPARE(QFileInfo(name).isFile(), left == u"file");
        QCOMPARE(QFileInfo(name).isDir(), left == u"folder");
    }
}

void tst_StationLink::fallbackFolderIsTheUsersOwn_data()
{
    QTest::addColumn<bool>("session");
    QTest::newRow("no session folder") << false;
    // Passed over like a missing one.
    QTest::newRow("a session folder open to others") << true;
}

void tst_StationLink::fallbackFolderIsTheUsersOwn()
{
    QFETCH(bool, session);
    useFallback();
    if (session) {
        QVERIFY(QFile::setPermissions(m_session->path(), kAllPermissions));
        useSessionFolder();
    }
    QCOMPARE(QFileInfo(StationLink::serverName(kClass)).absolutePath(), fallbackFolder());
    const QFileInfo folder(fallbackFolder());
    QVERIFY(folder.isDir());
    QVERIFY(!folder.isSymLink());
    QCOMPARE(folder.ownerId(), QFileInfo(m_temp->path()).ownerId());
    QCOMPARE(folder.permissions() & kAllPermissions, kOwnerOnly);

    StationLink link(kClass);
    QVERIFY(link.isAnnounced());
    QVERIFY(answers(link, core::RestoreClientMessage));
}

void tst_StationLink::unsafeFallbackFolderIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("open to others") << QStringLiteral("open");
    QTest::newRow("a link to a private folder") << QStringLiteral("link");
    QTest::newRow("another user's") << QStringLiteral("foreign");
    QTest::newRow("a file") << QStringLiteral("file");
}

void tst_StationLink::unsafeFallbackFolderIsRefused()
{
    QFETCH(QString, kind);
    useFallback();
    const QString folder = fallbackFolder();
    const QString target = m_temp->filePath(QStringLiteral("target"));
    if (kind == u"open") {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::setPermissions(folder, kAllPermissions));
    } else if (kind == u"link") {
        QVERIFY(QDir().mkdir(target, kOwnerOnly));
        QVERIFY(QFile::link(target, folder));
    } else if (kind == u"foreign") {
#ifndef Q_OS_WIN
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(QDir().mkdir(folder, kOwnerOnly));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
#endif
    } else {
        QVERIFY(writeFile(folder, "x"));
    }

    QVERIFY(StationLink::serverName(kClass).isEmpty());
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not announced")));
        StationLink link(kClass);
        QVERIFY(!link.isAnnounced());
    }
    QVERIFY(!StationLink::exists(kClass));
    QVERIFY(!StationLink::post(kClass, core::RestoreClientMessage));
    // Left as it was: nothing made inside, nothing changed.
    if (kind == u"open")
        QCOMPARE(QFileInfo(folder).permissions() & kAllPermissions, kAllPermissions);
    if (kind == u"link")
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot));
    if (kind != u"file")
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot));
}

void tst_StationLink::markId_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("id");
    const QString blanks(14, u' ');
    QTest::newRow("14 blanks and 123") << u"/usr/bin/FileTask"_s + blanks + u"123"_s << u"123"_s;
    QTest::newRow("windows path") << u"C:\\windows\\FileTask.exe"_s + blanks + u"42"_s << u"42"_s;
    QTest::newRow("no argument") << u"/usr/lib/tandrel/FileTask"_s << QString();
    QTest::newRow("no argument, digits in path") << u"/opt/exam2024/bin/FileTask"_s << QString();
    QTest::newRow("16 digits intact")
        << u"FileTask"_s + blanks + u"1234567890123456"_s << u"1234567890123456"_s;
    QTest::newRow("17 digits: the last 16")
        << u"FileTask"_s + blanks + u"12345678901234567"_s << u"2345678901234567"_s;
    QTest::newRow("trailing line end") << u"FileTask"_s + blanks + u"77\r\n"_s << u"77"_s;
    QTest::newRow("tab before") << u"FileTask"_s + blanks + u"\t99"_s << u"99"_s;
    QTest::newRow("leading zeros") << u"FileTask"_s + blanks + u"0042"_s << u"42"_s;
    QTest::newRow("letters") << u"FileTask"_s + blanks + u"12a"_s << QString();
    QTest::newRow("minus") << u"FileTask"_s + blanks + u"-5"_s << QString();
    QTest::newRow("blank inside") << u"FileTask"_s + blanks + u"1 2"_s << QString();
    QTest::newRow("full-width digits") << u"FileTask"_s + blanks + u"１２３"_s << QString();
    QTest::newRow("blanks only") << u"FileTask"_s + blanks << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("id alone") << u"7"_s << u"7"_s;
    QTest::newRow("as the client starts it")
        << u"/usr/bin/FileTask "_s + core::operationTestParameters(u"31"_s) << u"31"_s;
    QTest::newRow("one digit after the parting blank")
        << u"/usr/bin/FileTask "_s + blanks + u"5"_s << u"5"_s;
}

void tst_StationLink::markId()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, id);
    QCOMPARE(core::markIdFromCommandLine(commandLine), id);
}

QTEST_GUILESS_MAIN(tst_StationLink)
#include "tst_stationlink.moc"
