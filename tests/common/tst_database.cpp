// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/database.h"
#include "core/schema.h"
#include "core/sql.h"
#include "core/text.h"
#include "core/textformat.h"
#include "support/testdb.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using core::Params;

// Exercises the database layer against a real test database, from column names and parameters to
// transactions, connection settings and threads. Most tests prepare and read rows through the
// testdb helpers, while those about opening, closing and threads call core::db directly. All of
// them on the main thread share one connection, so a test that closes or replaces it has to
// connect again before it ends. Expected row counts are for whole tables and therefore rely on the
// reset that precedes each test.
class tst_Database : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    // Qt Test calls this before each data row as well, so the rows of one table-driven test do not
    // see each other's inserts.
    void init() { testdb::reset(); }
    void cleanupTestCase() { testdb::tearDown(); }

    void everyColumnUnderEverySpelling_data();
    void everyColumnUnderEverySpelling();
    void studentsColumnsByPosition();
    void textComparesWithoutCase();
    void valuesReadAsText();
    void numberText_data();
    void numberText();
    void parametersStayData();
    void positionalParameters_data();
    void positionalParameters();
    void failingStatementCarriesDatabaseText();
    void generatedKeysIncrease();
    void batchInsertSendsEveryRow_data();
    void batchInsertSendsEveryRow();
    void transactionRollsBackUnlessCommitted();
    void connectionFailures();
    void timeoutsReachTheSocket_data();
    void timeoutsReachTheSocket();
    void threadsThatEndLeaveTheHeapWhole();
};

// The lists repeat a column in several spellings on purpose, such as sid, sId and sID, since SQL
// text may use any of them. A column renamed or dropped in the schema shows up here as a failing
// row.
void tst_Database::everyColumnUnderEverySpelling_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::newRow("students") << "students"
                              << "sid, sId, sID, sGrade, sClass, sNo, SNO, sName, Sex";
    QTest::newRow("mark") << "mark"
                          << "mID, sid, ExamName, examName, mEnglist, mChinese, mLiLun, mlilun, "
                             "mSystem, mExcel, loginIP, logindatetime";
    QTest::newRow("exam") << "Exam"
                          << "Eid, ExamName, Examname, Eorder, sID, sId, QID, qId, "
                             "studentAnswer, studentAnswer2, studentAnswer3, studentAnswer4";
    QTest::newRow("questions") << "Questions"
                               << "qID, qName, title, A, B, C, D, answer, Answer, "
                                  "score, ntype, pic";
    QTest::newRow("article") << "article"
                             << "tType, ttype, tName, tText";
    QTest::newRow("classroom")
        << "classroom"
        << "classroom, nowExam, nowgrade, nowGrade, nowClass, nowclass, Englist, Chinese, LiLun, "
           "Lilun, Windows, Excel, nowEnglistText, EnglistTime, nowChineseText, ChineseTime, "
           "nowLinLunQ, LiLunTime, nowFileTask, WinTestTime, nowSheetTask, begintest, testdisk, "
           "showAnswer, network, Network";
    QTest::newRow("wintest") << "winTest"
                             << "qtype, qName, qname, qtitle, otherfiles, oldFiles, "
                                "newFiles, score";
    QTest::newRow("sheettask") << "Sheettask"
                               << "qid, qName, qtype, qtitle, Testfilename, "
                                  "Testfilevalue, Rightfilename, Rightfilevalue, score";
    QTest::newRow("excelanswer") << "excelanswer"
                                 << "qid, grade, class, ExamName, sid, stuanswer";
}

// The condition 1=0 returns no rows, yet the database still has to resolve the table and every
// listed column, so the test needs no data.
void tst_Database::everyColumnUnderEverySpelling()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    try {
        testdb::select(QStringLiteral("select %1 from %2 where 1=0").arg(columns, table));
    } catch (const core::SqlError& e) {
        QFAIL(qPrintable(e.text()));
    }
}

// Code that reads "select *" by position depends on this order: key, grade, class, number, name,
// sex. Adding or moving a column in the table breaks the count or a comparison here. The first
// student after a reset is expected to get key 1.
void tst_Database::studentsColumnsByPosition()
{
    testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 7, QStringLiteral("王浩然"),
                       QStringLiteral("男"));
    const core::Record r = testdb::select(QStringLiteral("select * from students")).first();
    QCOMPARE(r.count(), 6);
    const QStringList expected{QStringLiteral("1"), QStringLiteral("高一"),   QStringLiteral("1班"),
                               QStringLiteral("7"), QStringLiteral("王浩然"), QStringLiteral("男")};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(r.text(i), expected.at(i));
}

// Stored text must match in a where clause whatever its case, both for a literal in the statement
// and for a bound parameter. The newline before "where" checks that statements may span lines.
void tst_Database::textComparesWithoutCase()
{
    testdb::exec(QStringLiteral("insert into article (tType, tName, tText) values ('Chinese', "
                                "'练习', 'x')"));
    QCOMPARE(testdb::select(QStringLiteral("select * from article where tType = 'chinese'")).size(),
             1);
    QCOMPARE(testdb::select(QStringLiteral("select * from article\nwhere ttype=:ttype"),
                            {{QStringLiteral("ttype"), QStringLiteral("CHINESE")}})
                 .size(),
             1);
    testdb::addClassroom(QStringLiteral("Lab-A"),
                         {{QStringLiteral("showAnswer"), QStringLiteral("t")}});
    const core::Rows room =
        testdb::select(QStringLiteral("select * from classroom\nwhere classroom=:classroom"),
                       {{QStringLiteral("classroom"), QStringLiteral("lab-a")}});
    QCOMPARE(room.size(), 1);
    // The database ignores case; the programs do not: a stored "t" is not "T".
    QCOMPARE(room.first().text(QStringLiteral("SHOWANSWER")), QStringLiteral("t"));
}

// Numbers lose a needless fraction on reading: 90.0 becomes "90" while 85.5 stays "85.5". NULL
// reads as an empty text, so only isNull() separates it from a stored value.
void tst_Database::valuesReadAsText()
{
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("2班"), 12,
                                       QStringLiteral("李欣怡"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, mEnglist, mChinese, mLiLun) "
                                "values (:sid, :e, :en, :cn, :ll)"),
                 {{QStringLiteral("sid"), sid},
                  {QStringLiteral("e"), QStringLiteral("期中")},
                  {QStringLiteral("en"), 90.0},
                  {QStringLiteral("cn"), 85.5},
                  {QStringLiteral("ll"), 0.0}});
    const core::Record r = testdb::select(QStringLiteral("select * from mark")).first();
    QCOMPARE(r.text(QStringLiteral("mEnglist")), QStringLiteral("90"));
    QCOMPARE(r.text(QStringLiteral("MCHINESE")), QStringLiteral("85.5"));
    QCOMPARE(r.text(QStringLiteral("mLiLun")), QStringLiteral("0"));
    QCOMPARE(r.text(QStringLiteral("mSystem")), QString());
    QVERIFY(r.isNull(QStringLiteral("mSystem")));
    // A score of zero is a value, not a missing one: it reads as "0" and is not null.
    QVERIFY(!r.isNull(QStringLiteral("mLiLun")));
    // An unknown column gives an empty text instead of an exception, so an empty result alone does
    // not prove that the column exists.
    QCOMPARE(r.text(QStringLiteral("no_such_column")), QString());
    // An integer parameter given as text is converted by the database.
    QCOMPARE(testdb::select(QStringLiteral("select * from mark where sid=:sID"),
                            {{QStringLiteral("sID"), QString::number(sid)}})
                 .size(),
             1);
}

// The rows are values on which common number formatting goes astray: a sign on negative zero, an
// exponent for 1234567 at six significant digits, or a tail of binary digits after 72.1.
void tst_Database::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 90.0 << "90";
    QTest::newRow("half") << 85.5 << "85.5";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("tenth") << 72.1 << "72.1";
    QTest::newRow("large") << 1234567.0 << "1234567";
    QTest::newRow("small") << 0.0001 << "0.0001";
}

// Checks the same text twice, straight from the formatter and after a trip through a column. The
// table holds just this row, so first() cannot pick up another value.
void tst_Database::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(core::numberText(value), text);
    // And as the database hands it back.
    testdb::exec(QStringLiteral("insert into mark (sid, mExcel) values (1, :v)"),
                 {{QStringLiteral("v"), value}});
    QCOMPARE(testdb::select(QStringLiteral("select mExcel from mark")).first().text(0), text);
}

// All four students are stored before the first query. If a name such as x' or '1'='1 were pasted
// into the statement, the condition could match more than one of them, and the size check would
// fail.
void tst_Database::parametersStayData()
{
    // The value a:sClass contains the name of the other parameter. It would be altered if values
    // were put into the text before all placeholders had been found.
    const QStringList hostile{QStringLiteral("x' or '1'='1"), QStringLiteral("a:sClass"),
                              QStringLiteral("--"), QStringLiteral("'); drop table students; --")};
    for (const QString& name : hostile)
        testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1, name);
    for (const QString& name : hostile) {
        const core::Rows rows = testdb::select(
            QStringLiteral("select * from students where sName = :sName and sClass = :sClass"),
            {{QStringLiteral("sName"), name}, {QStringLiteral("sClass"), QStringLiteral("1班")}});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text(QStringLiteral("sName")), name);
    }
}

// `names` lists the parameters in the order of their question marks, with their case kept, because
// the values are later bound by position.
void tst_Database::positionalParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two") << "where a=:a and b =:B"
                         << "where a=? and b =?"
                         << QStringList{QStringLiteral("a"), QStringLiteral("B")};
    // A name used twice is listed twice: each question mark takes its own value, even when both
    // are the same.
    QTest::newRow("repeated") << ":x + :x"
                              << "? + ?" << QStringList{QStringLiteral("x"), QStringLiteral("x")};
    // A colon inside quotes belongs to the text, so :no stays as it is and only :yes is replaced.
    QTest::newRow("quoted") << "where a=':no' and b=:yes"
                            << "where a=':no' and b=?" << QStringList{QStringLiteral("yes")};
    // The double colon is PostgreSQL's cast operator; reading ::text as a parameter would break
    // the statement.
    QTest::newRow("cast") << "select :v::text"
                          << "select ?::text" << QStringList{QStringLiteral("v")};
    QTest::newRow("time") << "'10:30'"
                          << "'10:30'" << QStringList{};
}

void tst_Database::positionalParameters()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    QStringList found;
    // This call also fills `found`, so the names can be compared only after it.
    QCOMPARE(core::toPositional(sql, &found), positional);
    QCOMPARE(found, names);
}

// The error has to carry the database's own message, recognised here by the name of the missing
// table. QFAIL returns from the function, so it is reached only when nothing was thrown.
void tst_Database::failingStatementCarriesDatabaseText()
{
    try {
        testdb::select(QStringLiteral("select * from no_such_table"));
        QFAIL("statement did not fail");
    } catch (const core::SqlError& e) {
        QVERIFY2(e.text().contains(QStringLiteral("no_such_table")), qPrintable(e.text()));
    }
    // A missing parameter value is refused before anything reaches the database.
    QVERIFY_THROWS_EXCEPTION(core::SqlError,
                             testdb::exec(QStringLiteral("delete from students where sid=:sid")));
    // The connection stays usable after a failure.
    QCOMPARE(testdb::select(QStringLiteral("select * from students")).size(), 0);
}

// Keys must start at 1 or above and grow with each insert. Gaps are allowed, as only the order of
// the two is compared.
void tst_Database::generatedKeysIncrease()
{
    const int a =
        testdb::addStudent(QStringLiteral("g"), QStringLiteral("c"), 1, QStringLiteral("a"));
    const int b =
        testdb::addStudent(QStringLiteral("g"), QStringLiteral("c"), 2, QStringLiteral("b"));
    QVERIFY(a >= 1);
    QVERIFY(b > a);
}

// The sizes sit around the 250 rows of one statement: none, a part, one short of full, exactly
// full, one over, and 1001, which is four full statements and one more row.
void tst_Database::batchInsertSendsEveryRow_data()
{
    QTest::addColumn<int>("rows");
    for (int n : {0, 1, 249, 250, 251, 1001})
        QTest::addRow("%d rows", n) << n;
}

void tst_Database::batchInsertSendsEveryRow()
{
    QFETCH(int, rows);
    core::BatchInsert insert(QStringLiteral(
        "insert into  exam(ExamName, Eorder, sID, QID)\nvalues (:ExamName, :Eorder, :sID, :QID)"));
    // The row counts in the data table are chosen around this number; if it changes, they no
    // longer test the edges and have to change with it.
    QCOMPARE(insert.rowsPerStatement(), 250);
    // Values follow the order of the placeholders. Row 8 is 期中'8, 8, 8, -8; row 7 has NULL for
    // Eorder, as has every multiple of 7, and row 1 has a null QString as its name. The quote in
    // the names would break a statement built by pasting text.
    for (int i = 0; i < rows; ++i)
        insert.add({i == 1 ? QString() : QStringLiteral("期中'%1").arg(i),
                    i % 7 == 0 ? QVariant() : QVariant(i), i, -i});
    // Rows that do not fill a statement must be stored too once this returns: with 251 rows, that
    // is the last one. With none added, it must do nothing harmful.
    insert.finish();
    const core::Rows got =
        testdb::select(QStringLiteral("select ExamName, Eorder, sID, QID from exam order by sID"));
    QCOMPARE(got.size(), rows);
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(got.at(i).text(QStringLiteral("ExamName")),
                 i == 1 ? QString() : QStringLiteral("期中'%1").arg(i));
        QVERIFY(!got.at(i).isNull(QStringLiteral("ExamName"))); // an empty text is not NULL
        QCOMPARE(got.at(i).isNull(QStringLiteral("Eorder")), i % 7 == 0);
        QCOMPARE(got.at(i).text(QStringLiteral("QID")), QString::number(-i));
    }
}

// The first insert succeeds and the second statement throws, so `t` is destroyed on the way to the
// handler without a commit. That has to take the first insert back as well.
void tst_Database::transactionRollsBackUnlessCommitted()
{
    const QString insert = QStringLiteral("insert into mark(sid, ExamName) values (:sid, :e)");
    try {
        core::Transaction t;
        testdb::exec(insert,
                     {{QStringLiteral("sid"), 1}, {QStringLiteral("e"), QStringLiteral("x")}});
        testdb::exec(QStringLiteral("insert into nosuchtable values (1)"));
        // Not reached, because the statement before it throws.
        t.commit();
        QFAIL("the second statement should have failed");
    } catch (const core::SqlError&) {
    }
    QVERIFY(testdb::select(QStringLiteral("select * from mark")).isEmpty());

    // The connection is usable again and a committed transaction keeps its rows.
    {
        // The inner block ends the transaction before the count below, so the row is read after
        // `t` is gone.
        core::Transaction t;
        testdb::exec(insert,
                     {{QStringLiteral("sid"), 2}, {QStringLiteral("e"), QStringLiteral("y")}});
        t.commit();
    }
    QCOMPARE(testdb::select(QStringLiteral("select sid from mark")).size(), 1);
}

// A failed open must report an error, leave the connection closed and keep the password out of the
// message. The password is an unusual text so that a search for it cannot match by chance.
void tst_Database::connectionFailures()
{
    core::Settings bad = testdb::settings();
    bad.password = QStringLiteral("S3cret-pw");
    // For SQLite the database is a file, so the wrong name is a path where none exists; a server
    // gets the name of a database it does not have.
    if (bad.backend() == core::Backend::SQLite)
        bad.database += QStringLiteral(".missing");
    else
        bad.database = QStringLiteral("no_such_exam_db");
    const core::db::OpenResult r = core::db::open(bad);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.error.contains(bad.password));
    QVERIFY(!core::db::connection().isOpen());
    if (bad.backend() == core::Backend::SQLite)
        QVERIFY(!QFile::exists(bad.database)); // the programs never create a database

    core::Settings unknown = testdb::settings();
    // A driver name that is not supported has to fail as a result with ok false, not as an
    // exception.
    unknown.driver = QStringLiteral("oracle");
    QVERIFY(!core::db::open(unknown).ok);
    // The failed opens leave no usable connection, and the reset before the next test needs one.
    testdb::connect();
}

#ifdef Q_OS_LINUX
namespace {

// A field that is still -1 was not read: socketsTo() does not look at the result of getsockopt,
// and none of the expected values is negative.
struct SocketTimeouts
{
    int userTimeoutMs = -1, idle = -1, interval = -1, count = -1, keepAlive = -1;
};

// The options of this process's TCP sockets connected to `port`, as the kernel holds them.
QList<SocketTimeouts> socketsTo(int port)
{
    // Goes through the process's open descriptors in /proc/self/fd, keeps those whose peer uses
    // the given port, and asks the kernel for their options. This finds the connection without
    // needing a handle from the database driver.
    QList<SocketTimeouts> found;
    // QDir::System is needed because QDir::Files alone leaves sockets out of the listing.
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        // sockaddr_storage has room for an address of either family; ss_family then tells which
        // type to read it as.
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // Fails for files, pipes and unconnected sockets, and for the descriptor that the listing
        // itself used and has since closed. All of these are skipped.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        // Stays -1 for other families, such as Unix domain sockets, and so matches no port. Ports
        // arrive in network byte order: without ntohs, 5432 would read as 14357 on a little-endian
        // machine.
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
        if (peerPort != port)
            continue;
        SocketTimeouts t;
        const auto get = [fd](int level, int option, int* value) {
            socklen_t size = sizeof *value;
            getsockopt(fd, level, option, value, &size);
        };
        get(IPPROTO_TCP, TCP_USER_TIMEOUT, &t.userTimeoutMs);
        get(IPPROTO_TCP, TCP_KEEPIDLE, &t.idle);
        get(IPPROTO_TCP, TCP_KEEPINTVL, &t.interval);
        get(IPPROTO_TCP, TCP_KEEPCNT, &t.count);
        get(SOL_SOCKET, SO_KEEPALIVE, &t.keepAlive);
        found.append(t);
    }
    return found;
}

} // namespace
#endif

// The user timeout is in milliseconds, idle and interval are in seconds, and count is a number of
// probes. The second row differs from the defaults in all four values, so it cannot pass if the
// settings are ignored.
void tst_Database::timeoutsReachTheSocket_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("userTimeoutMs");
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("count");
    QTest::newRow("defaults") << QString() << 6000 << 5 << 3 << 3;
    QTest::newRow("from the settings file")
        << QStringLiteral("TcpUserTimeout=7500\nKeepAliveIdle=4\nKeepAliveInterval=2\n"
                          "KeepAliveCount=5")
        << 7500 << 4 << 2 << 5;
}

// What the settings say is what the kernel applies to the program's connection.
void tst_Database::timeoutsReachTheSocket()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the socket options through Linux's /proc");
#else
    if (testdb::settings().backend() != core::Backend::Postgres)
        QSKIP("a database file has no connection to time out");
    QFETCH(QString, keys);
    QFETCH(int, userTimeoutMs);
    QFETCH(int, idle);
    QFETCH(int, interval);
    QFETCH(int, count);
    const QString classroom = testdb::settings().classroom;
    testdb::writeSettings(classroom, keys);
    // Runs on every way out from here, also when a check fails. It writes the settings without the
    // extra keys, then closes the connection that was opened with them, so later tests get an
    // ordinary one.
    const auto restore = qScopeGuard([classroom] {
        testdb::writeSettings(classroom);
        core::db::close();
        testdb::connect();
    });
    // Loads the settings afresh, so the values take the whole way from the file through the driver
    // to the socket.
    QVERIFY(core::db::open(core::Settings::load()).ok);
    const QList<SocketTimeouts> sockets = socketsTo(testdb::settings().port.toInt());
    // Exactly one: opening must have replaced the earlier connection instead of leaving it beside
    // the new one. A connection over a Unix domain socket would give none.
    QCOMPARE(sockets.size(), 1);
    // The idle, interval and count values have no effect unless keep-alive itself is switched on.
    QCOMPARE(sockets.first().keepAlive, 1);
    QCOMPARE(sockets.first().userTimeoutMs, userTimeoutMs);
    QCOMPARE(sockets.first().idle, idle);
    QCOMPARE(sockets.first().interval, interval);
    QCOMPARE(sockets.first().count, count);
#endif
}

// Each thread's connection state ends with its thread, with or without a close, while other
// threads allocate. Under MinGW's thread_local this corrupted the heap at random.
void tst_Database::threadsThatEndLeaveTheHeapWhole()
{
    // Captured by value below, so each thread works on its own copy and does not call the test
    // helpers.
    const core::Settings settings = testdb::settings();
    for (int round = 0; round < 20; ++round) {
        QList<QThread*> threads;
        for (int i = 0; i < 4; ++i) {
            threads << QThread::create([settings, i] {
                if (!core::db::open(settings).ok)
                    return;
                core::Statement(QStringLiteral("select count(*) from students")).select();
                core::fromGbk(core::toGbk(QStringLiteral("王小明")));
                // Threads 0 and 2 close their connection, while 1 and 3 leave it to the end of the
                // thread. Over 20 rounds that makes 40 endings of each kind.
                if (i % 2 == 0)
                    core::db::close();
            });
            threads.last()->start();
        }
        // Allocates and frees blocks of 64 to 191 bytes on the main thread while the others run
        // and end, so that damage to the heap is likely to be hit here.
        for (int n = 0; n < 2000; ++n)
            QByteArray(64 + n % 128, 'x').detach();
        for (QThread* t : threads) {
            // A QThread must not be destroyed while it runs, so each one is waited for, up to 30
            // seconds, before the delete.
            QVERIFY(t->wait(30000));
            delete t;
        }
    }
    // The main thread's own connection must have survived the end of all the others. The count is
    // zero because the threads only read.
    QCOMPARE(testdb::select(QStringLiteral("select * from students")).size(), 0);
}

QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
