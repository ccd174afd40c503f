// SPDX-License-Identifier: GPL-3.0-or-later
#include "answerjournal.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks that an answer journal gives back exactly the answers still waiting after appends,
// confirmations, damage and clearing, and that the journal thread shares disk syncs between
// entries. The tests append entries for a student and an exam and compare what read() returns, in
// places through a second journal object on the same file, as a new run would have. They share one
// temporary folder, set once and removed before each test, so none sees another's file. The last
// test replaces the sync function for the whole process and has to put it back.
client::AnswerJournal::Entry choice(quint64 seq, const QString& eid, const QString& letter)
{
    client::AnswerJournal::Entry e;
    e.seq = seq;
    e.eid = eid;
    e.values = {letter};
    return e;
}

// Gives one line per waiting entry, in the order of read(): number, question, then the values
// joined by slashes, such as "3 70 C". NULL is spelled out so that it differs from an empty value.
QStringList waiting(const client::AnswerJournal& j)
{
    QStringList out;
    for (const client::AnswerJournal::Entry& e : j.read().waiting) {
        QStringList values;
        for (const QVariant& v : e.values)
            values.append(v.isNull() ? u"<null>"_s : v.toString());
        // Both strings go into one arg() call, so a percent sign with a digit inside an answer is
        // not taken for a placeholder.
        out.append(u"%1 %2 %3"_s.arg(e.seq).arg(e.eid, values.join(u'/')));
    }
    return out;
}

void appendRaw(const QString& path, const QByteArray& bytes)
{
    // The file closes when f goes out of scope, so the bytes are in it before the next journal
    // object opens it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

} // namespace

class tst_AnswerJournal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void latestUnstoredAnswerPerQuestion();
    void fillInValuesKeepTheirNulls();
    void damagedAndForeignLinesAreSkipped_data();
    void damagedAndForeignLinesAreSkipped();
    void clearedJournalHoldsNothing();
    void examNamesNeverLeaveTheFolder();
    void journalThreadSharesASyncAmongWhatArrivedMeanwhile();

private:
    QTemporaryDir m_dir;
};

void tst_AnswerJournal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    client::AnswerJournal::setFolder(m_dir.filePath(u"journals"_s));
}

void tst_AnswerJournal::init()
{
    // The folder itself goes, not just its files, so the first append of each test also has to
    // create it.
    QDir(m_dir.filePath(u"journals"_s)).removeRecursively();
}

void tst_AnswerJournal::latestUnstoredAnswerPerQuestion()
{
    client::AnswerJournal j(u"5"_s, u"期末"_s);
    QVERIFY(j.append(choice(1, u"70"_s, u"B"_s)));
    QVERIFY(j.append(choice(2, u"71"_s, u"A"_s)));
    QVERIFY(j.append(choice(3, u"70"_s, u"C"_s)));
    QVERIFY(j.append(choice(4, u"72"_s, u"D"_s)));
    // Question 71 has only entry 2, so this leaves nothing of it. Question 70 has entries 1 and 3,
    // and 3 is to survive the confirmation of 1 below.
    QVERIFY(j.confirm(2, u"71"_s));
    // A confirmation of an older answer does not cover a newer one.
    QVERIFY(j.confirm(1, u"70"_s));
    QCOMPARE(waiting(j), (QStringList{u"3 70 C"_s, u"4 72 D"_s}));
    QCOMPARE(j.read().lastSeq, quint64(4));

    // A second journal object on the same file (the next run) reads the same.
    client::AnswerJournal again(u"5"_s, u"期末"_s);
    QCOMPARE(waiting(again), (QStringList{u"3 70 C"_s, u"4 72 D"_s}));
}

void tst_AnswerJournal::fillInValuesKeepTheirNulls()
{
    client::AnswerJournal j(u"5"_s, u"期末"_s);
    client::AnswerJournal::Entry e;
    e.seq = 9;
    e.eid = u"80"_s;
    e.fillIn = true;
    // Quotes and a space test the escaping; the empty string is a blank with nothing in it, while
    // the two invalid values are NULL.
    e.values = {u"北京 \"市\""_s, QString(u""_s), QVariant(), QVariant()};
    QVERIFY(j.append(e));
    const QList<client::AnswerJournal::Entry> got = j.read().waiting;
    QCOMPARE(got.size(), 1);
    QVERIFY(got.first().fillIn);
    QCOMPARE(got.first().values.at(0).toString(), u"北京 \"市\""_s);
    // isNull() has to be checked as well, because toString() gives an empty string for NULL too.
    QVERIFY(!got.first().values.at(1).isNull());
    QCOMPARE(got.first().values.at(1).toString(), QString());
    QVERIFY(got.first().values.at(2).isNull());
    QVERIFY(got.first().values.at(3).isNull());
}

void tst_AnswerJournal::damagedAndForeignLinesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("damage");
    // line() has no journal to take the student and exam from, so the entry names them itself.
    // Number 7 and question 90 occur nowhere else, so a damaged line that got through would show.
    const QByteArray good = client::AnswerJournal::line([] {
        client::AnswerJournal::Entry e = choice(7, u"90"_s, u"A"_s);
        e.studentId = u"5"_s;
        e.examName = u"期末"_s;
        return e;
    }());
    // Half a line has no line end, so whatever is appended next starts right behind it and must
    // still be readable.
    QTest::newRow("torn at the end") << good.left(good.size() / 2);
    QByteArray flipped = good;
    // An A becomes B and any other byte becomes A, so the byte is sure to change.
    flipped[flipped.size() - 5] = flipped[flipped.size() - 5] == 'A' ? 'B' : 'A';
    QTest::newRow("changed after its checksum") << flipped;
    QTest::newRow("not a journal line") << QByteArray("hello\n");
    // This line and the next are whole and differ only in student or exam, so they must be skipped
    // for whom they belong to.
    QTest::newRow("another student") << client::AnswerJournal::line([] {
        client::AnswerJournal::Entry e = choice(7, u"90"_s, u"A"_s);
        e.studentId = u"6"_s;
        e.examName = u"期末"_s;
        return e;
    }());
    QTest::newRow("another exam") << client::AnswerJournal::line([] {
        client::AnswerJournal::Entry e = choice(7, u"90"_s, u"A"_s);
        e.studentId = u"5"_s;
        e.examName = u"期中"_s;
        return e;
    }());
}

void tst_AnswerJournal::damagedAndForeignLinesAreSkipped()
{
    QFETCH(QByteArray, damage);
    client::AnswerJournal j(u"5"_s, u"期末"_s);
    QVERIFY(j.append(choice(1, u"70"_s, u"B"_s)));
    appendRaw(j.path(), damage);
    // The next run writes on after what the crash left.
    client::AnswerJournal next(u"5"_s, u"期末"_s);
    QVERIFY(next.append(choice(2, u"71"_s, u"C"_s)));
    QCOMPARE(waiting(next), (QStringList{u"1 70 B"_s, u"2 71 C"_s}));
}

void tst_AnswerJournal::clearedJournalHoldsNothing()
{
    client::AnswerJournal j(u"5"_s, u"期末"_s);
    QVERIFY(j.append(choice(1, u"70"_s, u"B"_s)));
    j.clear();
    QCOMPARE(waiting(j), QStringList());
    // Written on after clearing, it holds only what came after.
    QVERIFY(j.append(choice(2, u"71"_s, u"C"_s)));
    QCOMPARE(waiting(j), QStringList{u"2 71 C"_s});
}

void tst_AnswerJournal::examNamesNeverLeaveTheFolder()
{
    client::AnswerJournal j(u"../5"_s, u"../../期末/x"_s);
    QVERIFY(j.append(choice(1, u"70"_s, u"B"_s)));
    // Both names hold slashes and parent steps. The file must lie directly in the folder: a
    // subfolder made from a slash would fail here and leave the file count below at 0.
    QCOMPARE(QFileInfo(j.path()).absolutePath(),
             QDir(m_dir.filePath(u"journals"_s)).absolutePath());
    QCOMPARE(QDir(m_dir.filePath(u"journals"_s)).entryList(QDir::Files).size(), 1);
}

void tst_AnswerJournal::journalThreadSharesASyncAmongWhatArrivedMeanwhile()
{
    // A slow disk: the first sync waits until the test lets it go.
    std::mutex m;
    std::condition_variable changed;
    bool inFirstSync = false;
    bool released = false;
    QList<QThread*> syncThreads;
    // Declared outside the thread's block, so it runs after the thread has ended and no sync can
    // still be using the local variables.
    const auto restore = qScopeGuard([] { client::AnswerJournal::setSyncFunction({}); });
    client::AnswerJournal::setSyncFunction([&](int) {
        std::unique_lock lock(m);
        syncThreads.append(QThread::currentThread());
        if (syncThreads.size() == 1) {
            inFirstSync = true;
            changed.notify_all();
            // Waiting gives up the mutex, so the test can go on looking at the shared state. Only
            // the first sync is held.
            changed.wait(lock, [&] { return released; });
        }
        return true;
    });
    QList<quint64> synced;
    {
        client::JournalThread thread([&](quint64 upTo) {
            const std::lock_guard lock(m);
            synced.append(upTo);
        });
        // Lets the sync go before the thread ends, also when a check leaves early.
        const auto release = qScopeGuard([&] {
            {
                const std::lock_guard lock(m);
                released = true;
            }
            changed.notify_all();
        });
        thread.append(u"5"_s, u"期末"_s, choice(1, u"70"_s, u"A"_s));
        {
            std::unique_lock lock(m);
            // Without this wait, entries 2 to 4 could arrive before the first sync began and be
            // covered by it.
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inFirstSync; }));
        }
        // The keystrokes of a blank that come while the disk is busy.
        thread.append(u"5"_s, u"期末"_s, choice(2, u"71"_s, u"B"_s));
        thread.append(u"5"_s, u"期末"_s, choice(3, u"71"_s, u"BC"_s));
        thread.append(u"5"_s, u"期末"_s, choice(4, u"71"_s, u"BCD"_s));
        {
            const std::lock_guard lock(m);
            QCOMPARE(synced, QList<quint64>()); // nothing is reported on the disk before its sync
            released = true;
        }
        changed.notify_all();
        // Waits for the entries still under way, so it must follow the release; with the first
        // sync held it could not finish.
        thread.flush();
    }
    QCOMPARE(syncThreads.size(), 2);
    for (QThread* t : syncThreads)
        QVERIFY(t != QThread::currentThread());
    // The first sync covers entry 1 alone. Entries 2, 3 and 4 share the second, which reports only
    // the highest number.
    QCOMPARE(synced, (QList<quint64>{1, 4}));
    QCOMPARE(waiting(client::AnswerJournal(u"5"_s, u"期末"_s)),
             (QStringList{u"1 70 A"_s, u"4 71 BCD"_s}));
}

// No window is used here, so the tests need no GUI application.
QTEST_GUILESS_MAIN(tst_AnswerJournal)
#include "tst_answerjournal.moc"
