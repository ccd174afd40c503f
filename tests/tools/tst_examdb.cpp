// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/database.h"
#include "core/schema.h"
#include "core/text.h"
#include "examdbrun.h"
#include "rules/filegrading.h"
#include "rules/typingsession.h"
#include "support/files.h"
#include "support/testdb.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

using Result = ExamdbResult;

// The --settings pair goes in front of the command words, so a call runs against the test database
// unless it names another file. unreachableDatabase passes its own settings this way.
Result runExamdb(const QStringList& args, const QString& settings = testdb::settingsPath())
{
    return runExamdbCommand(QStringList{QStringLiteral("--settings"), settings} + args);
}

using core::s;

} // namespace

// Runs examdb commands inside the test process and checks three things: the exit code, the printed
// text, and the rows left in the database. The tests share one database, so those that depend on
// its contents begin with `init --force`, which gives them empty tables whatever ran before.
// Expected output is compared down to tabs and Chinese wording, so a change to a message or column
// of examdb has to be made here too.
class tst_Examdb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(false); }
    void cleanupTestCase() { testdb::tearDown(); }

    void initCreatesTheTablesAndRefusesToOverwrite();
    void classroomAddAndList();
    void classroomNetwork_data();
    void classroomNetwork();
    void demoLoadsTheSampleLab();
    void regradeAfterACorrectedKey();
    void regradeAndAuditTheTestRecords();
    void usageErrors_data();
    void usageErrors();
    void unreachableDatabase();
};

// One student row serves as a marker: it must survive the refused init and be gone after the
// forced one. Exit codes alone would not show whether the tables were touched.
void tst_Examdb::initCreatesTheTablesAndRefusesToOverwrite()
{
    // Forced because the database may already hold tables, and a plain init would then be refused.
    Result r = runExamdb({QStringLiteral("init"), QStringLiteral("--force")});
    QCOMPARE(r.code, 0);
    testdb::connect();
    QCOMPARE(core::schema::presentTables(), core::schema::tableNames());
    testdb::addStudent(s("高一"), s("1班"), 1, s("王浩然"));

    r = runExamdb({QStringLiteral("init")});
    QCOMPARE(r.code, int(examdb::Refused));
    // The refusal has to name the option that lets the command through.
    QVERIFY(r.err.contains(QStringLiteral("--force")));
    QCOMPARE(testdb::count(QStringLiteral("students")), 1);

    r = runExamdb({QStringLiteral("init"), QStringLiteral("--force")});
    QCOMPARE(r.code, 0);
    QCOMPARE(testdb::count(QStringLiteral("students")), 0);
}

// Adds two rooms, tries a duplicate, then checks the listing and the defaults of a new row.
void tst_Examdb::classroomAddAndList()
{
    QCOMPARE(runExamdb({QStringLiteral("init"), QStringLiteral("--force")}).code, 0);
    QCOMPARE(runExamdb({QStringLiteral("classroom"), QStringLiteral("add"), s("一号机房")}).code,
             0);
    QCOMPARE(runExamdb({QStringLiteral("classroom"), QStringLiteral("add"), QStringLiteral("lab2")})
                 .code,
             0);
    // Keys compare without case, as the programs look them up.
    const Result dup =
        runExamdb({QStringLiteral("classroom"), QStringLiteral("add"), QStringLiteral("LAB2")});
    // "LAB2" meets the stored "lab2" and is refused. The count of 2 below shows that no third row
    // slipped in.
    QCOMPARE(dup.code, int(examdb::Refused));
    QCOMPARE(testdb::count(QStringLiteral("classroom")), 2);

    const Result list = runExamdb({QStringLiteral("classroom"), QStringLiteral("list")});
    QCOMPARE(list.code, 0);
    const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // `lines` is a list, so contains() wants a whole line equal to this one, not a part of it. The
    // columns are the key, the drive d:, three empty ones and last the network, empty here too.
    // The order of the rooms is left open.
    QVERIFY(lines.contains(s("一号机房\td:\t\t\t\t")));

    testdb::connect();
    // The lower-case key finds the row as it was first added, which shows that the refused "LAB2"
    // did not rename it.
    const core::Record row =
        testdb::select(QStringLiteral("select * from classroom where classroom='lab2'")).first();
    QCOMPARE(row.text(QStringLiteral("showAnswer")), QStringLiteral("F"));
    QCOMPARE(row.text(QStringLiteral("nowgrade")), QString());
}

// Each row gives a command line, its exit code and what lab2's network must be afterwards. An
// empty string means that lab2 exists without a network, while "-" means there is no such room.
// Tags matter: classroomNetwork() looks for "bad" and "set two" in them, so renaming a row can
// change what is checked.
void tst_Examdb::classroomNetwork_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stored"); // lab2's network afterwards; "-": no row
    const QString cls = QStringLiteral("classroom");
    QTest::newRow("add with a network")
        << QStringList{cls, u"add"_s, u"lab2"_s, u"--network"_s, u"192.168.3.0/24"_s}
        << int(examdb::Ok) << u"192.168.3.0/24"_s;
    QTest::newRow("add without one")
        << QStringList{cls, u"add"_s, u"lab2"_s} << int(examdb::Ok) << QString();
    // An address without a prefix length is not accepted as a network. The room must not be added
    // without it either, hence "-".
    QTest::newRow("add with a bad one")
        << QStringList{cls, u"add"_s, u"lab2"_s, u"--network"_s, u"192.168.3.0"_s}
        << int(examdb::Usage) << u"-"_s;
    QTest::newRow("add, option without value")
        << QStringList{cls, u"add"_s, u"lab2"_s, u"--network"_s} << int(examdb::Usage) << u"-"_s;
    // "LAB1" has to find lab1, and the outer spaces are dropped while the one after the comma
    // stays. lab2 is never added in this row, so its value is "-".
    QTest::newRow("set two") << QStringList{cls, u"network"_s, u"LAB1"_s,
                                            u" 192.168.3.0/24, fd00:3::/64 "_s}
                             << int(examdb::Ok) << u"-"_s;
    QTest::newRow("set, bad text")
        << QStringList{cls, u"network"_s, u"lab1"_s, u"192.168.3.0/24; drop table mark"_s}
        << int(examdb::Usage) << u"-"_s;
    // The network is well formed here, so the missing room is what decides the code: Missing, not
    // Usage.
    QTest::newRow("set a missing lab")
        << QStringList{cls, u"network"_s, u"lab9"_s, u"192.168.3.0/24"_s} << int(examdb::Missing)
        << u"-"_s;
    QTest::newRow("set without text")
        << QStringList{cls, u"network"_s, u"lab1"_s} << int(examdb::Usage) << u"-"_s;
}

void tst_Examdb::classroomNetwork()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, stored);
    QCOMPARE(runExamdb({QStringLiteral("init"), QStringLiteral("--force")}).code, 0);
    QCOMPARE(
        runExamdb({u"classroom"_s, u"add"_s, u"lab1"_s, u"--network"_s, u"10.1.0.0/16"_s}).code, 0);
    const Result r = runExamdb(args);
    QCOMPARE(r.code, code);
    // Only malformed networks must bring the hint with an example. The other usage errors are
    // checked by their code alone.
    if (QByteArray(QTest::currentDataTag()).contains("bad"))
        QVERIFY2(r.err.contains(s("机房网络的写法不对，例如 192.168.3.0/24")), qPrintable(r.err));
    // Keeps a missing room ("-") apart from a room whose network is empty.
    const auto network = [](const QString& room) {
        const core::Rows rows =
            testdb::select(u"select network from classroom where classroom=:c"_s, {{u"c"_s, room}});
        return rows.isEmpty() ? u"-"_s : rows.first().text(0);
    };
    testdb::connect();
    QCOMPARE(network(u"lab2"_s), stored);
    // Set where it was asked for, trimmed; else as it was.
    const QString lab1 = network(u"lab1"_s);
    QCOMPARE(lab1, QTest::currentDataTag() == QByteArray("set two")
                       ? u"192.168.3.0/24, fd00:3::/64"_s
                       : u"10.1.0.0/16"_s);
    const Result list = runExamdb({u"classroom"_s, u"list"_s});
    // The network is the last column, after three empty ones, and the newline in the expected text
    // makes sure that nothing follows it.
    QVERIFY2(list.out.contains(u"lab1\td:\t\t\t\t"_s + lab1 + u'\n'), qPrintable(list.out));
}

void tst_Examdb::demoLoadsTheSampleLab()
{
    QCOMPARE(runExamdb({QStringLiteral("init"), QStringLiteral("--force")}).code, 0);
    // The tables were created a moment ago and hold nothing yet, but demo still wants --force.
    QCOMPARE(runExamdb({QStringLiteral("demo")}).code, int(examdb::Refused));
    const Result r = runExamdb({QStringLiteral("demo"), QStringLiteral("--force")});
    QCOMPARE(r.code, 0);
    QCOMPARE(testdb::count(QStringLiteral("students")), 30);
    // Grouping by grade and class gives a single row, so all 30 students are in the same class.
    QCOMPARE(testdb::select(
                 QStringLiteral("select sGrade, sClass from students group by sGrade, sClass"))
                 .size(),
             1);
    const core::Record room = testdb::select(QStringLiteral("select * from classroom")).first();
    // The room has the key that the settings file names, so a station using those settings finds
    // its row.
    QCOMPARE(room.text(QStringLiteral("classroom")), testdb::settings().classroom);
    QCOMPARE(room.text(QStringLiteral("nowgrade")), QString()); // idle: no exam open yet
    // The configured texts and set exist under the names the classroom row gives.
    QCOMPARE(
        testdb::select(QStringLiteral("select * from article where tType='englist' and tName=:n"),
                       {{QStringLiteral("n"), room.text(QStringLiteral("nowEnglistText"))}})
            .size(),
        1);
    QCOMPARE(
        testdb::select(QStringLiteral("select * from article where tType='chinese' and tName=:n"),
                       {{QStringLiteral("n"), room.text(QStringLiteral("nowChineseText"))}})
            .size(),
        1);
    // One row for each question type in the room's theory set: the sample must contain four
    // different types.
    const core::Rows types = testdb::select(
        QStringLiteral("select ntype from questions where qName=:q group by ntype order by ntype"),
        {{QStringLiteral("q"), room.text(QStringLiteral("nowLinLunQ"))}});
    QCOMPARE(types.size(), 4);

    // The banks come from workbooks through the console's imports; --banks keeps the files.
    QTemporaryDir banks;
    // Empty tables again, so that the counts below come from the run with --banks alone.
    QCOMPARE(runExamdb({QStringLiteral("init"), QStringLiteral("--force")}).code, 0);
    QCOMPARE(runExamdb({QStringLiteral("demo"), QStringLiteral("--force"),
                        QStringLiteral("--banks"), banks.path()})
                 .code,
             0);
    // The argument carries a where clause after the table name, so this counts only the questions
    // with a picture.
    QCOMPARE(testdb::count(QStringLiteral("questions where pic is not null")), 1);
    QCOMPARE(testdb::select(QStringLiteral("select qName from wintest group by qName")).size(), 1);
    QCOMPARE(testdb::select(QStringLiteral("select qName from sheettask group by qName")).size(),
             1);
    QVERIFY(QFile::exists(banks.filePath(s("信息技术基础.xlsx"))));
    // demo has already loaded this workbook, so importing the kept file a second time is refused.
    QCOMPARE(runExamdb({QStringLiteral("import"), QStringLiteral("theory"),
                        banks.filePath(s("信息技术基础.xlsx"))})
                 .code,
             int(examdb::Refused));
}

// The key is C, worth 5 points, and the stored scores disagree with it. Student a answered B but
// has 5, b answered C but has 0, and c, in another class, answered C and has no score. Regrading
// class 1 must give a 0 and b 5 and leave c alone. Regrading the whole exam then changes c only.
void tst_Examdb::regradeAfterACorrectedKey()
{
    QCOMPARE(runExamdb({QStringLiteral("init"), QStringLiteral("--force")}).code, 0);
    testdb::connect();
    const int a = testdb::addStudent(s("高一"), s("1班"), 1, s("甲"));
    const int b = testdb::addStudent(s("高一"), s("1班"), 2, s("乙"));
    const int c = testdb::addStudent(s("高一"), s("2班"), 1, s("丙"));
    testdb::exec(QStringLiteral("insert into questions (qName, answer, score, ntype) values "
                                "('基础', 'C', 5, 0)"));
    const int q =
        testdb::select(QStringLiteral("select qID from questions")).first().text(0).toInt();
    // Student, given answer and stored score; the empty QVariant stores null, a score not yet
    // given.
    for (const auto& [sid, given, score] :
         {std::tuple{a, "B", QVariant(5.0)}, std::tuple{b, "C", QVariant(0.0)},
          std::tuple{c, "C", QVariant()}}) {
        testdb::exec(
            QStringLiteral("insert into mark (sid, ExamName, mLiLun) values (:s, '期中', :m)"),
            {{QStringLiteral("s"), sid}, {QStringLiteral("m"), score}});
        testdb::exec(QStringLiteral("insert into exam (ExamName, sID, QID, studentAnswer) values "
                                    "('期中', :s, :q, :a)"),
                     {{QStringLiteral("s"), sid},
                      {QStringLiteral("q"), q},
                      {QStringLiteral("a"), s(given)}});
    }
    // The scores in student order. A null reads as an empty string, which keeps "no score" apart
    // from "0".
    auto scores = [] {
        testdb::connect();
        QStringList out;
        for (const core::Record& r :
             testdb::select(QStringLiteral("select mLiLun from mark order by sid")))
            out.append(r.text(0));
        return out;
    };

    // One class only: the other class keeps its (untaken) score.
    Result r =
        runExamdb({QStringLiteral("regrade"), QStringLiteral("--exam"), s("期中"),
                   QStringLiteral("--grade"), s("高一"), QStringLiteral("--class"), s("1班")});
    QCOMPARE(r.code, 0);
    // Each line has the student's id, the old score and the new one, with the summary last.
    // Comparing the whole list also proves that nobody from the other class was printed.
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("%1\t5\t0").arg(a), QStringLiteral("%1\t0\t5").arg(b),
                          s("共 2 名学生，2 个理论成绩有变化")}));
    QCOMPARE(scores(), (QStringList{QStringLiteral("0"), QStringLiteral("5"), QString()}));

    // The whole exam; an unchanged score is not counted.
    r = runExamdb({QStringLiteral("regrade"), QStringLiteral("--exam"), s("期中")});
    QCOMPARE(r.code, 0);
    // "-" stands for the old score where there was none.
    QVERIFY(r.out.contains(QStringLiteral("%1\t-\t5\n").arg(c)));
    QVERIFY(r.out.contains(s("共 3 名学生，1 个理论成绩有变化")));
    QCOMPARE(scores(),
             (QStringList{QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("5")}));

    // A name that no exam has is an error that repeats the name, not a summary of 0 students.
    r = runExamdb({QStringLiteral("regrade"), QStringLiteral("--exam"), s("没有这场")});
    QCOMPARE(r.code, int(examdb::Usage));
    QVERIFY(r.err.contains(s("没有这场")));
}

// The typing and file scores come from records the service kept: the teacher reads them with
// `audit`, and `regrade` grades them again (a file task corrected since).
void tst_Examdb::regradeAndAuditTheTestRecords()
{
    QCOMPARE(runExamdb({QStringLiteral("init"), QStringLiteral("--force")}).code, 0);
    testdb::connect();
    const int a = testdb::addStudent(s("高一"), s("1班"), 1, s("甲"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, mEnglist, mSystem) "
                                "values (:s, '期中', 4, 0)"),
                 {{QStringLiteral("s"), a}});
    // Both test records below refer to this mark row by its id.
    const int mark = testdb::select(QStringLiteral("select mID from mark")).first().text(0).toInt();
    // The task asked for a.txt; the student made b.txt, which is what the teacher meant.
    testdb::exec(QStringLiteral("insert into wintest (qtype, qName, qtitle, newFiles, score) "
                                "values ('新建', 'W', 't', 'a.txt', 10)"));
    // One file of 1 byte; the audit further down reports exactly these figures.
    const filetask::Listing listing{{QStringLiteral("b.txt"), false, false, 1, {}}};
    // Three keys in the minute: 4 points.
    qint64 now = 0;
    const QString article = QString(50, u'a');
    // The session reads its time through the lambda, so the test moves the clock by setting `now`
    // and a whole minute passes at once. The article is all "a", so every key typed below is
    // correct.
    typing::Session session(typing::Test::English, article, 1, [&now] { return now; });
    for (int i = 0; i < 3; ++i) {
        now = 1000 + i;
        session.take({0, typing::Event::Kind::Key, QStringLiteral("a")});
    }
    // Past the one minute whether it is counted from 0 (60000) or from the first key at 1000
    // (61000). The clock must move before tick(), and the events and the end are read only after
    // it.
    now = 62000;
    session.tick();
    const typing::Record typed{typing::Test::English, QStringLiteral("t1"),
                               typing::articleDigest(article), session.events(), session.end(),
                               now};
    // The typing record is built with a digest of the article, not its text, so the text and the
    // minutes are kept beside it.
    const QJsonObject kept{
        {QStringLiteral("begun"),
         QJsonObject{{QStringLiteral("text"), article}, {QStringLiteral("minutes"), 1}}},
        {QStringLiteral("record"), typing::recordJson(typed)}};
    const QString insert = QStringLiteral(
        "insert into testrecord (token, mID, sid, ExamName, test, record, summary, lines, score) "
        "values (:t, :m, :s, '期中', :test, :r, :sum, '', :score)");
    testdb::exec(insert, {{QStringLiteral("t"), QStringLiteral("f1")},
                          {QStringLiteral("m"), mark},
                          {QStringLiteral("s"), a},
                          {QStringLiteral("test"), QStringLiteral("system")},
                          {QStringLiteral("r"), filetask::fileRecord(QStringLiteral("W"), listing)},
                          {QStringLiteral("sum"), filetask::listingSummary(listing)},
                          {QStringLiteral("score"), 0}});
    // The stored 4 is already what these keys earn, so regrading must leave it and count one
    // change, not two.
    testdb::exec(insert,
                 {{QStringLiteral("t"), QStringLiteral("t1")},
                  {QStringLiteral("m"), mark},
                  {QStringLiteral("s"), a},
                  {QStringLiteral("test"), QStringLiteral("english")},
                  {QStringLiteral("r"),
                   QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact))},
                  {QStringLiteral("sum"), typing::recordSummary(typed)},
                  {QStringLiteral("score"), 4}});
    // The teacher's correction comes after the record was stored with 0 points. The listing has
    // b.txt, so the same record now earns the full 10.
    testdb::exec(QStringLiteral("update wintest set newFiles='b.txt'"));

    Result r = runExamdb({QStringLiteral("regrade"), QStringLiteral("--exam"), s("期中")});
    QCOMPARE(r.code, 0);
    // A record whose score stays the same is still printed, 4 and 4, but the summary below does
    // not count it as changed.
    QVERIFY2(r.out.contains(s("%1\t英文打字\t4\t4\n").arg(a)), qPrintable(r.out));
    QVERIFY2(r.out.contains(s("%1\tWindows 操作\t0\t10\n").arg(a)), qPrintable(r.out));
    QVERIFY(r.out.contains(s("共 2 份打字和 Windows 操作记录重新评分，1 个成绩有变化")));
    testdb::connect();
    // The new score has to reach the mark row too, not just the printed report.
    QCOMPARE(testdb::select(QStringLiteral("select mSystem from mark")).first().text(0),
             QStringLiteral("10"));

    r = runExamdb({QStringLiteral("audit"), QStringLiteral("--exam"), s("期中")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(s("Windows 操作  ")), qPrintable(r.out));
    QVERIFY(r.out.contains(s("  记录：1 个文件, 0 个文件夹, 共 1 字节")));
    // The record was stored with empty `lines`, so this text can only come from grading done
    // since.
    QVERIFY(r.out.contains(s("  建立成功:   b.txt")));
    QVERIFY(r.out.contains(s("  记录：3 键")));
}

// Command lines that are incomplete or unknown, with --help as the one that succeeds. None of them
// needs anything in the database.
void tst_Examdb::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("nothing") << QStringList() << int(examdb::Usage);
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << int(examdb::Ok);
    QTest::newRow("unknown") << QStringList{QStringLiteral("frobnicate")} << int(examdb::Usage);
    QTest::newRow("classroom alone")
        << QStringList{QStringLiteral("classroom")} << int(examdb::Usage);
    QTest::newRow("add without key")
        << QStringList{QStringLiteral("classroom"), QStringLiteral("add")} << int(examdb::Usage);
    QTest::newRow("regrade without exam")
        << QStringList{QStringLiteral("regrade")} << int(examdb::Usage);
    // --grade is refused without --class: a regrade covers one class, given by both, or the whole
    // exam.
    QTest::newRow("regrade grade without class")
        << QStringList{QStringLiteral("regrade"), QStringLiteral("--exam"), QStringLiteral("x"),
                       QStringLiteral("--grade"), QStringLiteral("y")}
        << int(examdb::Usage);
    QTest::newRow("grade without sheets")
        << QStringList{QStringLiteral("grade")} << int(examdb::Usage);
    QTest::newRow("grade sheets, unknown option")
        << QStringList{QStringLiteral("grade"), QStringLiteral("sheets"), QStringLiteral("--all")}
        << int(examdb::Usage);
}

void tst_Examdb::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Result r = runExamdb(args);
    QCOMPARE(r.code, code);
    // Help goes to the normal output and names the program. A usage error must say something on
    // the error output, whatever its wording.
    if (code == examdb::Ok)
        QVERIFY(r.out.contains(QStringLiteral("examdb")));
    else
        QVERIFY(!r.err.isEmpty());
}

// Two settings that cannot work, told apart by their codes: a database that cannot be opened is
// DatabaseError, an unknown driver is Usage. Both messages must name the value at fault.
void tst_Examdb::unreachableDatabase()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("bad.ini"));
    // The folder is missing as well as the file. SQLite can create a missing file on opening, but
    // not its folder, so opening is bound to fail.
    QVERIFY(
        writeFile(ini, "[Server]\nDriver=sqlite\nDatabase=/nonexistent/lab.sqlite\nclassroom=x\n"));
    Result r = runExamdb({QStringLiteral("classroom"), QStringLiteral("list")}, ini);
    QCOMPARE(r.code, int(examdb::DatabaseError));
    QVERIFY(r.err.contains(QStringLiteral("/nonexistent/lab.sqlite")));

    QVERIFY(writeFile(ini, "[Server]\nDriver=oracle\n"));
    r = runExamdb({QStringLiteral("init")}, ini);
    QCOMPARE(r.code, int(examdb::Usage));
    QVERIFY(r.err.contains(QStringLiteral("oracle")));
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(tst_Examdb)
#include "tst_examdb.moc"
