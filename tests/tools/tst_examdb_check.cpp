// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/database.h"
#include "core/schema.h"
#include "examdbrun.h"
#include "support/files.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Result = ExamdbResult;

// Characters that connection strings and messages treat specially, so a password passed on
// in any of its forms would show.
const QString kSecret = QStringLiteral("Pw;Sec}ret=7x");

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

class tst_ExamdbCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        testdb::connect();
        if (core::schema::presentTables().isEmpty())
            core::schema::create();
        testdb::reset();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void reportsTheLabRow_data();
    void reportsTheLabRow();
    void missingRowOrTables();
    void cannotConnect_data();
    void cannotConnect();
    void settingsProblems_data();
    void settingsProblems();

private:
    // The test database's settings with a password (the test servers do not ask for one)
    // and the given classroom key; drive d: in the temporary folder.
    QString writeIni(const QString& classroom, const QString& server = {});
    Result check(const QString& ini);

    QTemporaryDir m_dir;
};

QString tst_ExamdbCheck::writeIni(const QString& classroom, const QString& server)
{
    const core::Settings db = testdb::settings();
    QString text = QStringLiteral("[Server]\n");
    text += server.isEmpty()
                ? QStringLiteral("Driver=%1\nDataServer=%2\nPort=%3\nUser=%4\nDatabase=%5\n")
                      .arg(db.driver, db.dataServer, db.port, db.user, db.database)
                : server;
    text += QStringLiteral("Password=%1\nclassroom=%2\n[Drives]\nd=%3\n")
                .arg(kSecret, classroom, m_dir.filePath(QStringLiteral("d")));
    const QString path = m_dir.filePath(QStringLiteral("tandrel.ini"));
    if (!writeFile(path, text.toUtf8()))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

Result tst_ExamdbCheck::check(const QString& ini)
{
    const Result r = runExamdbCommand({QStringLiteral("--settings"), ini, QStringLiteral("check")});
    // Whatever happened, the password is never shown.
    if (r.out.contains(kSecret) || r.err.contains(kSecret) || r.out.contains(u"Sec}}ret") ||
        r.err.contains(u"Sec}}ret"))
        qFatal("examdb check printed the password:\n%s\n%s", qPrintable(r.out), qPrintable(r.err));
    return r;
}

void tst_ExamdbCheck::reportsTheLabRow_data()
{
    QTest::addColumn<QString>("settingsKey");
    QTest::addColumn<core::Params>("row");
    QTest::addColumn<QStringList>("expected");
    const QString driveD = QDir::cleanPath(m_dir.filePath(QStringLiteral("d")));

    QTest::newRow("exam open") << s("一号机房")
                               << core::Params{{QStringLiteral("testdisk"), QStringLiteral("d:")},
                                               {QStringLiteral("nowExam"), s("期中")},
                                               {QStringLiteral("nowgrade"), s("高一")},
                                               {QStringLiteral("nowClass"), s("1班")},
                                               {QStringLiteral("begintest"), s("开始")},
                                               {QStringLiteral("Englist"), QStringLiteral("T")},
                                               {QStringLiteral("LiLun"), QStringLiteral("T")},
                                               {QStringLiteral("Excel"), QStringLiteral("F")}}
                               << QStringList{s("机房行: 一号机房"), s("考试名称: 期中"),
                                              s("考试项目: 英文打字 理论\n"),
                                              s("考试状态: 已允许登录, 高一 1班"),
                                              s("考试盘: d: = ") + driveD +
                                                  s(" (存在, 本用户可写)")};
    // The key is found whatever the case of its letters, as the programs find it.
    QTest::newRow("idle, key in other case")
        << QStringLiteral("LAB2")
        << core::Params{{QStringLiteral("testdisk"), QStringLiteral("e:")}}
        << QStringList{s("机房行: lab2"), s("考试状态: 未允许登录"), s("考试项目: (无)"),
#ifdef Q_OS_WIN // the machine's own drive E: where the settings name no folder
                       s("考试盘: e: = e:\\")};
#else
                       s("考试盘: e: = ") + QDir::home().filePath(QStringLiteral("exam-e"))};
#endif
}

void tst_ExamdbCheck::reportsTheLabRow()
{
    QFETCH(QString, settingsKey);
    QFETCH(core::Params, row);
    QFETCH(QStringList, expected);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("d")));
    testdb::addClassroom(settingsKey == u"LAB2" ? QStringLiteral("lab2") : settingsKey, row);
    testdb::addClassroom(QStringLiteral("other"), {{QStringLiteral("nowExam"), s("别的考试")}});

    const Result r = check(writeIni(settingsKey));
    QCOMPARE(r.code, int(examdb::Ok));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(r.out.contains(s("数据库类型: ") + testdb::backendName()));
    QVERIFY(r.out.contains(s("已连接数据库")));
    for (const QString& line : expected)
        QVERIFY2(r.out.contains(line), qPrintable(line + u'\n' + r.out));
    QVERIFY(!r.out.contains(s("别的考试")));
    if (testdb::settings().backend() != core::Backend::SQLite)
        QVERIFY(r.out.contains(s("密码: 已设置")));
}

void tst_ExamdbCheck::missingRowOrTables()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    Result r = check(writeIni(QStringLiteral("lab9")));
    QCOMPARE(r.code, int(examdb::Missing));
    QVERIFY(r.err.contains(QStringLiteral("examdb classroom add lab9")));

    testdb::connect();
    core::schema::drop();
    r = check(writeIni(QStringLiteral("lab1")));
    QCOMPARE(r.code, int(examdb::Missing));
    QVERIFY(r.err.contains(QStringLiteral("examdb init")));
}

void tst_ExamdbCheck::cannotConnect_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("shown"); // lines of the settings used
    QTest::newRow("sqlite file missing")
        << QStringLiteral("Driver=sqlite\nDatabase=/nonexistent/lab.sqlite\n") << QStringList();
    // Nothing listens on port 1.
    QTest::newRow("postgres refused")
        << QStringLiteral(
               "Driver=postgres\nDataServer=127.0.0.1\nPort=1\nUser=exam\nDatabase=newtest\n")
        << QStringList{s("超时: 连接 5 秒, 服务器 6000 毫秒无应答即断开"),
                       s("空闲连接探测: 5 秒后, 每 3 秒, 最多 3 次")};
    QTest::newRow("postgres refused, own timeouts")
        << QStringLiteral("Driver=postgres\nDataServer=127.0.0.1\nPort=1\nUser=exam\n"
                          "ConnectTimeout=3\nTcpUserTimeout=9000\nKeepAliveIdle=4\n")
        << QStringList{s("超时: 连接 3 秒, 服务器 9000 毫秒无应答即断开"),
                       s("空闲连接探测: 4 秒后, 每 3 秒, 最多 3 次")};
    QTest::newRow("sqlserver refused")
        << QStringLiteral("Driver=sqlserver\nDataServer=127.0.0.1\nPort=1\nUser=sa\n"
                          "OdbcDriver=No Such Driver\n")
        << QStringList{s("超时: 连接 5 秒, 服务器 6000 毫秒无应答即断开")};
}

void tst_ExamdbCheck::cannotConnect()
{
    QFETCH(QString, server);
    QFETCH(QStringList, shown);
    const Result r = check(writeIni(QStringLiteral("lab1"), server));
    QCOMPARE(r.code, int(examdb::DatabaseError));
    QVERIFY(r.err.startsWith(s("无法连接数据库 (")));
    // What was tried is shown, so the administrator sees which setting is wrong.
    QVERIFY(r.out.contains(s("机房: lab1")));
    for (const QString& line : shown)
        QVERIFY2(r.out.split(u'\n').contains(line), qPrintable(r.out));
}

void tst_ExamdbCheck::settingsProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringLiteral("missing") << s("不存在");
    QTest::newRow("no classroom key") << QStringLiteral("no key") << s("没有 classroom");
    QTest::newRow("not readable") << QStringLiteral("unreadable") << s("tandrel 组");
}

void tst_ExamdbCheck::settingsProblems()
{
    QFETCH(QString, problem);
    QFETCH(QString, message);
    QString ini = writeIni(problem == u"no key" ? QString() : QStringLiteral("lab1"));
    if (problem == u"missing") {
        ini = m_dir.filePath(QStringLiteral("none.ini"));
    } else if (problem == u"unreadable") {
        QFile::setPermissions(ini, QFile::WriteOwner);
        if (QFileInfo(ini).isReadable())
            QSKIP("this account reads files whatever their mode (root)");
    }
    const Result r = check(ini);
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(r.code, int(examdb::Missing));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(tst_ExamdbCheck)
#include "tst_examdb_check.moc"
