// SPDX-License-Identifier: GPL-3.0-or-later
#include "answerjournal.h"
#include "answerqueue.h"
#include "formexam.h"
#include "paperfixtures.h"
#include "support/dialogscript.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Qt::Literals::StringLiterals;
using fixtures::OpenPaper;
using fixtures::QuestionRow;

namespace {

// Clicks and types into real papers against the in-process service and checks how the answer queue
// brings each answer to the database: into the journal first, then to the service, and again until
// it is stored. An outage is the exam table renamed away, and a trigger's log shows what was
// written and in which order. The queue is one object for the whole process, so init() drains and
// replaces it before it empties the journals and tables. A test that takes the table away notes it
// in m_tableAway, so that cleanup() can bring it back after a failed check.
QuestionRow ofType(int ntype)
{
    QuestionRow q;
    q.ntype = ntype;
    return q;
}

void click(QAbstractButton* button)
{
    // Sends a real mouse press and release, so the button has to be enabled and take the click as
    // it would from a student.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

class tst_AnswerQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }

    void answersWaitAndArriveNewestLast();
    void answerGivenWhileStoredLeavesNoJournal();
    void replayedFromTheJournalAfterAKill();
    void replayTakesOnlyTheLatestUnstored();
    void closingWhileAnswersWaitAsksFirst();
    void closingItsSubWindowAsksToo();
    void answerIsSentOnlyOnceOnTheDisk();
    void busyServiceIsAskedAgainLater();

private:
    // What the journal folder still holds, line count per file; empty files left out.
    int journalLines() const;
    QTemporaryDir m_journals;
    // The student of the running test; init() adds a new one each time, after the reset.
    int m_sid = 0;
    // True while the exam table is renamed. It is set and cleared right beside the renaming,
    // because bringing the table back twice would fail.
    bool m_tableAway = false;
};

void tst_AnswerQueue::initTestCase()
{
    TESTDB_SETUP(true);
    fixtures::startService();
    // Set before init() makes the first queue, so the tests' answers go to the temporary folder
    // from the start.
    client::AnswerJournal::setFolder(m_journals.path());
    testdb::connect();
    // The trigger is installed once for all tests; init() only empties its log.
    fixtures::installWriteLog();
}

void tst_AnswerQueue::init()
{
    QVERIFY(fixtures::freshQueue()); // the answers of the test before have all been sent
    // The interval belongs to the queue object, so each new queue needs it again. At 100 ms
    // several retries fit into the short waits below.
    client::AnswerQueue::instance()->setRetryInterval(100);
    // Journals left by the last test could otherwise be replayed into a paper of this one. The
    // queue is already empty here, so nothing unsent is lost.
    for (const QString& f : QDir(m_journals.path()).entryList(QDir::Files))
        QFile::remove(QDir(m_journals.path()).filePath(f));
    testdb::connect();
    testdb::reset();
    fixtures::clearWriteLog();
    fixtures::addLab();
    m_sid = fixtures::addStudent();
}

void tst_AnswerQueue::cleanup()
{
    // Runs after a failed check too. The next init() waits for the queue to empty, which waiting
    // answers cannot do while their table is away.
    if (m_tableAway) {
        fixtures::bringExamTableBack();
        m_tableAway = false;
    }
}

int tst_AnswerQueue::journalLines() const
{
    // Without the flush the count could miss entries that were given but not yet written.
    client::AnswerQueue::instance()->flushJournal(); // written on the journal's thread
    int lines = 0;
    const QDir dir(m_journals.path());
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        // Counts line ends, so a torn last line does not count, and an emptied file gives 0 just
        // as a deleted one does.
        if (f.open(QIODevice::ReadOnly))
            lines += int(f.readAll().count('\n'));
    }
    return lines;
}

void tst_AnswerQueue::answersWaitAndArriveNewestLast()
{
    const int single = fixtures::addQuestionFor(m_sid, 1, ofType(0));
    const int tf = fixtures::addQuestionFor(m_sid, 2, ofType(2));
    OpenPaper paper(m_sid);
    paper.build();
    client::AnswerQueue* queue = client::AnswerQueue::instance();
    QVERIFY(paper->LabelPending->isHidden());

    fixtures::takeExamTableAway();
    m_tableAway = true;
    click(paper.question(1).buttons[0]);
    QCOMPARE(queue->pending(), 1);
    QVERIFY(paper->LabelPending->isVisible());
    QCOMPARE(paper->LabelPending->text(), u"网络中断，有 1 道题的答案尚未保存，正在重试……"_s);
    click(paper.question(2).buttons[0]);
    QCOMPARE(queue->pending(), 2);
    QCOMPARE(paper->LabelPending->text(), u"网络中断，有 2 道题的答案尚未保存，正在重试……"_s);
    // A second answer to the first question replaces the first one.
    click(paper.question(1).buttons[3]);
    // pending() counts questions, not answers, so it stays at 2. The new answer also moves
    // question 1 behind question 2, which is why the log below has the T first.
    QCOMPARE(queue->pending(), 2);
    // The journal took each of the three clicks, the replaced one included.
    QVERIFY(journalLines() >= 3);
    // The retries fail quietly: no box.
    QTest::qWait(350);
    // The wait covers about three retries; both answers must still be there after them.
    QCOMPARE(queue->pending(), 2);

    fixtures::bringExamTableBack();
    m_tableAway = false;
    QTRY_COMPARE(queue->pending(), 0);
    QVERIFY(paper->LabelPending->isHidden());
    // letters[k] is what button k stores, so the test takes the expected value from the paper and
    // does not assume the letter D.
    const QString last(paper.question(1).letters[3]);
    QTRY_COMPARE(fixtures::answers(single).first(), last);
    QTRY_COMPARE(fixtures::answers(tf).first(), u"T"_s);
    // Oldest first, and the replaced answer never written.
    QCOMPARE(fixtures::writeLog(),
             (QStringList{u"%1:T"_s.arg(tf), u"%1:%2"_s.arg(single).arg(last)}));
    // What waited went together: one request, one commit.
    if (fixtures::writeTransactions() >= 0)
        QCOMPARE(fixtures::writeTransactions(), 1);
    // Once all is stored, the journal keeps nothing that a later paper could replay.
    QCOMPARE(journalLines(), 0);
}

void tst_AnswerQueue::answerGivenWhileStoredLeavesNoJournal()
{
    const int eid = fixtures::addQuestionFor(m_sid, 1, ofType(2));
    OpenPaper paper(m_sid);
    paper.build();
    // In a question of type 2 the first button stores T and the second F.
    click(paper.question(1).buttons[1]);
    QTRY_COMPARE(fixtures::answers(eid).first(), u"F"_s);
    // The row can change before the reply has come back to the client, so the queue gets its own
    // wait.
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0);
    QCOMPARE(journalLines(), 0);
}

void tst_AnswerQueue::replayedFromTheJournalAfterAKill()
{
    const int single = fixtures::addQuestionFor(m_sid, 1, ofType(0));
    QuestionRow blanks = ofType(3);
    // Only two columns are filled, so this question uses two blanks; the other two columns are
    // null strings.
    blanks.columns = {u"北京"_s, u"上海"_s, {}, {}};
    const int fill = fixtures::addQuestionFor(m_sid, 2, blanks);
    QString letter;
    {
        OpenPaper paper(m_sid);
        paper.build();
        fixtures::takeExamTableAway();
        m_tableAway = true;
        click(paper.question(1).buttons[2]);
        letter = paper.question(1).letters[2];
        // Each key is an answer of its own: with the click above that makes three journal entries,
        // but only two waiting questions.
        QTest::keyClicks(paper.question(2).blanks[0], u"ab"_s);
        QCOMPARE(client::AnswerQueue::instance()->pending(), 2);
        // The client dies: the paper and the queue go without storing anything.
    }
    // The paper was deleted, not closed, so no question was asked. Deleting the queue as well
    // leaves the journal as the only place that holds the answers.
    delete client::AnswerQueue::instance();
    fixtures::bringExamTableBack();
    m_tableAway = false;
    // The table is back but the answers are still NULL, so what appears later can only come from
    // the replay.
    QTRY_COMPARE(fixtures::answers(single).first(), u"<null>"_s);
    QTRY_COMPARE(fixtures::answers(fill).first(), u"<null>"_s);
    QVERIFY(journalLines() >= 3);

    OpenPaper paper(m_sid);
    // Building the paper is what takes up the journal of this student and exam.
    paper.build();
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0);
    QTRY_COMPARE(fixtures::answers(single).first(), letter);
    // The second blank was left untouched and is stored as empty, while the two columns without a
    // blank stay NULL.
    QTRY_COMPARE(fixtures::answers(fill),
                 (QStringList{u"ab"_s, QString(), u"<null>"_s, u"<null>"_s}));
    // The paper shows what was replayed.
    QCOMPARE(paper.question(2).blanks[0]->text(), u"ab"_s);
    const client::FormExam::QuestionControls& c = paper.question(1);
    // All four buttons are compared, so a second checked button would fail as well as a missing
    // one.
    for (int k = 0; k < 4; ++k)
        QCOMPARE(c.buttons[k]->isChecked(), QString(c.letters[k]) == letter);
    QCOMPARE(journalLines(), 0);
}

void tst_AnswerQueue::replayTakesOnlyTheLatestUnstored()
{
    const int first = fixtures::addQuestionFor(m_sid, 1, ofType(0));
    // The row already holds D, so a wrong replay of the confirmed A or the torn B would overwrite
    // it and show.
    const int second = fixtures::addQuestionFor(m_sid, 2, ofType(0), {u"D"_s, {}, {}, {}});
    {
        // What a run that died left behind.
        client::AnswerJournal j(QString::number(m_sid), fixtures::kExam);
        auto entry = [](quint64 seq, int eid, const QString& v) {
            client::AnswerJournal::Entry e;
            e.seq = seq;
            e.eid = QString::number(eid);
            e.values = {v};
            return e;
        };
        QVERIFY(j.append(entry(1, first, u"B"_s)));
        QVERIFY(j.append(entry(2, second, u"A"_s)));
        QVERIFY(j.append(entry(3, first, u"C"_s)));
        // Entry 1 gives way to entry 3 and entry 2 is confirmed, so C for the first question is
        // all that is left to replay.
        QVERIFY(j.confirm(2, QString::number(second)));
        // A later answer to the second question, torn by the crash.
        QFile f(j.path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        // The first 30 bytes are only a part of the line, so entry 4 must be skipped.
        f.write(client::AnswerJournal::line(entry(4, second, u"B"_s)).left(30));
    }
    OpenPaper paper(m_sid);
    paper.build();
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0);
    // One write in all: neither the older B nor anything for the second question was sent.
    QCOMPARE(fixtures::writeLog(), QStringList{u"%1:C"_s.arg(first)});
    QTRY_COMPARE(fixtures::answers(first).first(), u"C"_s);
    QTRY_COMPARE(fixtures::answers(second).first(), u"D"_s);
    QCOMPARE(journalLines(), 0);

    // Later answers go on from the journal's numbers.
    click(paper.question(1).buttons[0]);
    QTRY_COMPARE(fixtures::answers(first).first(), QString(paper.question(1).letters[0]));
}

void tst_AnswerQueue::closingWhileAnswersWaitAsksFirst()
{
    const int eid = fixtures::addQuestionFor(m_sid, 1, ofType(2));
    OpenPaper paper(m_sid);
    paper.build();
    fixtures::takeExamTableAway();
    m_tableAway = true;
    click(paper.question(1).buttons[0]);
    QCOMPARE(client::AnswerQueue::instance()->pending(), 1);

    DialogScript dialogs;
    dialogs.answer(QMessageBox::No);
    // With No the close is refused, and the paper must stay open with its answer still waiting.
    QVERIFY(!paper->close());
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Confirm);
    QVERIFY2(dialogs.boxes().first().text.contains(u"1 道题"_s),
             qPrintable(dialogs.boxes().first().text));
    QVERIFY(paper->isVisible());

    dialogs.answer(QMessageBox::Yes);
    QVERIFY(paper->close());
    // The form is freed after close() has returned, so the test waits until the QPointer turns
    // null.
    QTRY_VERIFY(!paper.get()); // freed
    // The queue does not belong to the paper: the answer outlives it and is stored below with no
    // paper open.
    QCOMPARE(client::AnswerQueue::instance()->pending(), 1);

    fixtures::bringExamTableBack();
    m_tableAway = false;
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0);
    QTRY_COMPARE(fixtures::answers(eid).first(), u"T"_s);
    // The two boxes are the two closing questions; storing the answer afterwards raised none.
    QCOMPARE(dialogs.boxes().size(), 2);

    // With nothing waiting, closing asks nothing.
    OpenPaper again(m_sid);
    again.build();
    QVERIFY(again->close());
    QCOMPARE(dialogs.boxes().size(), 2);
}

void tst_AnswerQueue::closingItsSubWindowAsksToo()
{
    const int eid = fixtures::addQuestionFor(m_sid, 1, ofType(2));
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    OpenPaper paper(m_sid);
    // The area takes the paper into a frame of its own. A QPointer watches the frame, because it
    // is deleted once it has closed.
    QPointer<QMdiSubWindow> sub = area.addSubWindow(paper.get());
    sub->showMaximized();
    paper.build();
    fixtures::takeExamTableAway();
    m_tableAway = true;
    click(paper.question(1).buttons[1]);

    DialogScript dialogs;
    dialogs.answer(QMessageBox::No);
    // The close starts at the frame here, and the paper inside must still be able to stop it.
    QVERIFY(!sub->close());
    QCOMPARE(dialogs.boxes().size(), 1);
    QVERIFY(paper.get() && sub->isVisible());
    dialogs.answer(QMessageBox::Yes);
    sub->close();
    // Both have to go: an empty frame left in the area would fail the next check.
    QTRY_VERIFY(!paper.get());
    QTRY_VERIFY(!sub);

    fixtures::bringExamTableBack();
    m_tableAway = false;
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0);
    QTRY_COMPARE(fixtures::answers(eid).first(), u"F"_s);
}

void tst_AnswerQueue::answerIsSentOnlyOnceOnTheDisk()
{
    QuestionRow blanks = ofType(3);
    blanks.columns = {u"北京"_s, {}, {}, {}};
    const int eid = fixtures::addQuestionFor(m_sid, 1, blanks);
    OpenPaper paper(m_sid);
    paper.build();

    // A slow disk: syncs wait while the test holds them.
    std::mutex m;
    std::condition_variable changed;
    bool held = true;
    // Counted on the journal's thread and read here without the mutex, hence atomic.
    std::atomic<int> syncing = 0;
    QList<QThread*> syncThreads;
    // The order matters: the syncs are let go first, or the flush would wait for them without end,
    // and the function is replaced only after the flush, when no sync uses these local variables
    // any more.
    const auto restore = qScopeGuard([&] {
        {
            const std::lock_guard lock(m);
            held = false;
        }
        changed.notify_all();
        client::AnswerQueue::instance()->flushJournal();
        client::AnswerJournal::setSyncFunction({});
    });
    client::AnswerJournal::setSyncFunction([&](int) {
        std::unique_lock lock(m);
        syncThreads.append(QThread::currentThread());
        ++syncing;
        // Waiting gives up the mutex, so the test can take it to clear held.
        changed.wait(lock, [&] { return !held; });
        return true;
    });
    // Whatever goes to the service is in the journal file already.
    QStringList sentFromJournal;
    // The queue lives on after this test. The connection ends with this object, before the list
    // that the slot writes to is gone.
    QObject watching;
    connect(client::AnswerQueue::instance(), &client::AnswerQueue::sending, &watching,
            [&](const client::AnswerQueue::Answer& a) {
                // A new journal object reads the file itself, so an entry that existed only in the
                // queue's memory would not be found.
                const auto onDisk = client::AnswerJournal(a.studentId, a.examName).read().waiting;
                for (const client::AnswerJournal::Entry& e : onDisk)
                    if (e.eid == a.eid && e.values == a.values)
                        sentFromJournal.append(e.values.first().toString());
            });

    QLineEdit* blank = paper.question(1).blanks[0];
    QTest::keyClick(blank, Qt::Key_A);
    QTRY_COMPARE(syncing.load(), 1);
    // Typed while the first sync runs: they share the next one.
    QTest::keyClicks(blank, u"bc"_s);
    // Three retry intervals: long enough for an answer sent too early to reach the table.
    QTest::qWait(300);
    QCOMPARE(fixtures::answers(eid).first(), u"<null>"_s); // not sent before it is on the disk
    QCOMPARE(client::AnswerQueue::instance()->pending(), 1);
    QCOMPARE(syncing.load(), 1);
    {
        const std::lock_guard lock(m);
        held = false;
    }
    changed.notify_all();

    QTRY_COMPARE(fixtures::answers(eid).first(), u"abc"_s);
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0);
    // The first sync covers "a", the second both "ab" and "abc", so three keystrokes cost two
    // syncs.
    QCOMPARE(syncing.load(), 2);
    for (QThread* t : syncThreads)
        QVERIFY(t != QThread::currentThread()); // the window's thread never syncs
    // Only the latest answer went out, and it was in the journal when it did.
    QCOMPARE(fixtures::writeLog(), QStringList{u"%1:abc"_s.arg(eid)});
    QCOMPARE(sentFromJournal, QStringList{u"abc"_s});
}

void tst_AnswerQueue::busyServiceIsAskedAgainLater()
{
    QList<int> eids;
    for (int i = 1; i <= 3; ++i)
        eids.append(fixtures::addQuestionFor(m_sid, i, ofType(2)));
    OpenPaper paper(m_sid);
    paper.build();
    // One request a second from this computer: the service says 429 to the rest.
    testservice::Options slow = testservice::defaults();
    slow.traffic.requestsPerSecond = 1;
    slow.traffic.burst = 1;
    // Set only after the paper is built, so its own requests do not use up the allowance. The
    // guard below puts the defaults back for whatever runs next.
    testservice::setLimits(slow);
    const auto restore = qScopeGuard([] { testservice::setLimits(testservice::defaults()); });
    client::AnswerQueue* queue = client::AnswerQueue::instance();
    // Watches from before the first click, so no refusal can be missed.
    QSignalSpy refused(queue, &client::AnswerQueue::refused);
    for (int n = 1; n <= 3; ++n)
        click(paper.question(n).buttons[0]);
    // At one request a second the answers need several tries, so this wait is given 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(queue->pending(), 0, 20000);
    QCOMPARE(refused.size(), 0); // a busy service is no refusal
    for (const int eid : eids)
        QCOMPARE(fixtures::answers(eid).first(), u"T"_s);
}

// The papers are widgets, so these tests need the full application.
QTEST_MAIN(tst_AnswerQueue)
#include "tst_answerqueue.moc"
