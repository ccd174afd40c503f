// SPDX-License-Identifier: GPL-3.0-or-later
// A score that must not be lost: the retrying write, and a typing test that ends while the
// server is away. Stops and starts the test server.
#include "core/database.h"
#include "core/retryingwrite.h"
#include "ffingering.h"
#include "fuchinese.h"
#include "support/dialogscript.h"
#include "tst_typingfixture.h"
#include "typingscore.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using fixture::type;

namespace {

bool serverCtl(const char* what)
{
    const QString ctl = qEnvironmentVariable("EXAM_TEST_PG_CTL");
    return QProcess::execute(u"sh"_s, {ctl, QString::fromLatin1(what)}) == 0;
}

const QString kUpdate = u"update mark set mExcel=:score where sid=:sID and examName=:examName"_s;

core::Params scoreParams(const fixture::Exam& exam, double score)
{
    return {{u"score"_s, score}, {u"sID"_s, exam.sid}, {u"examName"_s, fixture::kExam}};
}

// Starts the server again when a test leaves early.
struct ServerBack
{
    ~ServerBack()
    {
        if (stopped)
            serverCtl("start");
    }
    bool stopped = false;
};

} // namespace

class tst_TypingSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init()
    {
        testdb::connect();
        testdb::reset();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void storedAtOnce();
    void refusedStatementIsNotRetried();
    void noScoreRowIsSaid();
    void refusedScoreWriteIsSaid();
    void writeArrivesWhenServerIsBack();
    void testEndingInOutageSaysSoUntilStored();
};

void tst_TypingSave::storedAtOnce()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    core::RetryingWrite write(kUpdate, scoreParams(exam, 72.5));
    QSignalSpy stored(&write, &core::RetryingWrite::stored);
    QSignalSpy waiting(&write, &core::RetryingWrite::waiting);
    write.start();
    QTRY_COMPARE(stored.size(), 1);
    QCOMPARE(stored.first().first().toInt(), 1);
    QCOMPARE(waiting.size(), 0);
    QVERIFY(write.isStored());
    QCOMPARE(fixture::score(exam, u"mExcel"_s), u"72.5"_s);
}

void tst_TypingSave::refusedStatementIsNotRetried()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    core::RetryingWrite write(u"update mark set nosuchcolumn=:score where sid=:sID"_s,
                              scoreParams(exam, 1));
    write.setRetryInterval(10, 10);
    QSignalSpy failed(&write, &core::RetryingWrite::failed);
    QSignalSpy waiting(&write, &core::RetryingWrite::waiting);
    write.start();
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());
    QTest::qWait(50);
    QCOMPARE(write.attempts(), 1);
    QCOMPARE(waiting.size(), 0);
    QVERIFY(!write.isStored() && !write.isWaiting());
}

void tst_TypingSave::noScoreRowIsSaid()
{
    // A student without a score row for the exam: the end says the score went nowhere.
    fixture::Exam exam;
    fixture::setUp(exam);
    testdb::exec(u"delete from mark"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    type(u"aaa"_s);
    dialogs.answer();
    dialogs.answer();
    fixture::tick(exam, w, 60);
    // A write that touched no row failed, as any refused write does.
    QTRY_COMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().at(0).kind, gui::Dialogs::Kind::Error);
    QCOMPARE(dialogs.boxes().at(0).text, core::RetryingWrite::noRowText());
    QVERIFY(dialogs.boxes().at(1).text.startsWith(u" 时间到!  你英文打字分数为：  4"_s));
    QVERIFY(dialogs.boxes().at(1).text.contains(u"没有保存"_s));
    QCOMPARE(exam.english.text(), u"英文打字"_s);
    QTRY_VERIFY(w.isNull());
}

void tst_TypingSave::refusedScoreWriteIsSaid()
{
    if (core::db::backend() == core::Backend::SQLite)
        QSKIP("SQLite compares any text with a number without complaint");
    // An id the server refuses for an integer column: retrying would never help.
    fixture::Exam exam;
    fixture::setUp(exam);
    exam.context.StudentId = u"x1"_s;
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    fixture::commit(fixture::chineseArticle().left(6));
    dialogs.answer();
    dialogs.answer();
    fixture::tick(exam, w, 60);
    QTRY_COMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().at(0).kind, gui::Dialogs::Kind::Error);
    QCOMPARE(dialogs.boxes().at(1).text,
             u"间到!  你中文打字分数为：  60\n\n成绩没有保存，请告诉老师。"_s);
    QCOMPARE(exam.chinese.text(), u"中文打字"_s);
    QVERIFY(fixture::score(exam, u"mChinese"_s).isEmpty());
    QTRY_VERIFY(w.isNull());
}

void tst_TypingSave::writeArrivesWhenServerIsBack()
{
    if (core::db::backend() == core::Backend::SQLite)
        QSKIP("a database file has no server to lose");
    fixture::Exam exam;
    fixture::setUp(exam);
    core::RetryingWrite write(kUpdate, scoreParams(exam, 88));
    write.setRetryInterval(200, 1000);
    QSignalSpy stored(&write, &core::RetryingWrite::stored);
    QSignalSpy waiting(&write, &core::RetryingWrite::waiting);
    ServerBack back;
    QVERIFY(serverCtl("stop"));
    back.stopped = true;
    write.start();
    QTRY_VERIFY_WITH_TIMEOUT(write.isWaiting(), 10000);
    QCOMPARE(stored.size(), 0);
    QCOMPARE(waiting.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(waiting.size() >= 2, 10000); // tried again on its own
    QCOMPARE(stored.size(), 0);
    QVERIFY(serverCtl("start"));
    back.stopped = false;
    QTRY_VERIFY_WITH_TIMEOUT(write.isStored(), 30000);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(fixture::score(exam, u"mExcel"_s), u"88"_s);
}

void tst_TypingSave::testEndingInOutageSaysSoUntilStored()
{
    if (core::db::backend() == core::Backend::SQLite)
        QSKIP("a database file has no server to lose");
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    fixture::commit(u"一二三"_s); // three wrong: score 0 - 100 clamped to 0
    QString article = fixture::chineseArticle();
    fixture::commit(article.mid(3, 7)); // seven right: n = 7, e = 30, 3·7 + 42 - 30 = 33
    QCOMPARE(w->RightCount, 7);
    QCOMPARE(w->WrongCount, 3);
    fixture::tick(exam, w, 59);

    ServerBack back;
    QVERIFY(serverCtl("stop"));
    back.stopped = true;
    fixture::tick(exam, w, 1);
    QVERIFY(w);
    QCOMPARE(dialogs.boxes().size(), 0); // nothing claims the end before the score is stored
    QVERIFY(w->score()->saving());
    QTRY_VERIFY_WITH_TIMEOUT(w->LabelSaving->text().contains(u"还没有保存"_s), 10000);
    QVERIFY(w->LabelSaving->isVisible());
    QVERIFY(w->LabelSaving->text().contains(u"间到!  你中文打字分数为：  33"_s));
    QVERIFY(w->LabelSaving->text().contains(u"还没有保存"_s));
    QCOMPARE(exam.chinese.text(), u"中文打字"_s);
    QVERIFY(!w->close()); // the window stays while the score is on its way
    QVERIFY(w);
    QVERIFY(w->score()->write());
    w->score()->write()->setRetryInterval(200, 1000);

    dialogs.answer();
    QVERIFY(serverCtl("start"));
    back.stopped = false;
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.boxes().size() == 1, 30000);
    QCOMPARE(dialogs.boxes().first().text, u"间到!  你中文打字分数为：  33"_s);
    QCOMPARE(fixture::score(exam, u"mChinese"_s), u"33"_s);
    QCOMPARE(exam.chinese.text(), u"中文打字33分"_s);
    QTRY_VERIFY(w.isNull());
}

QTEST_MAIN(tst_TypingSave)
#include "tst_typingsave.moc"
