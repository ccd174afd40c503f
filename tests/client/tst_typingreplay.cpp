// SPDX-License-Identifier: GPL-3.0-or-later
// The same keys through the typing window and through the exam service's replay of the
// window's record: the same counts and the same score, which the window shows.
#include "ffingering.h"
#include "fuchinese.h"
#include "support/dialogscript.h"
#include "tst_typingfixture.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// What the student does: "k:abc" keys, "b" a backspace, "p:ni" the input method composing,
// "i:你好" it commits, "s:30" the clock moves on 30 s with the window's timer, "t:61" without
// it (a window held up).
using Script = QStringList;

template <class Window>
void play(fixture::Exam& exam, const QPointer<Window>& w, const Script& script)
{
    for (const QString& step : script) {
        const QString arg = step.mid(2);
        if (step.startsWith(u"k:"))
            fixture::type(arg);
        else if (step == u"b")
            fixture::type(u"\b"_s);
        else if (step.startsWith(u"p:"))
            fixture::preedit(arg);
        else if (step.startsWith(u"i:"))
            fixture::commit(arg);
        else if (step.startsWith(u"s:"))
            fixture::tick(exam, w, arg.toInt());
        else if (step.startsWith(u"t:"))
            exam.nowMs += arg.toLongLong() * 1000;
    }
}

// What the window counted when the script was played, before the time ran out.
struct Seen
{
    bool opened = false;
    QPointer<QWidget> window;
    int right = 0;
    int wrong = 0;
};

template <class Window>
Seen take(fixture::Exam& exam, client::TypingHost host, const Script& script)
{
    QPointer<Window> w = fixture::open<Window>(exam, host);
    if (!w)
        return {};
    play(exam, w, script);
    Seen seen{true, w.data(), w->RightCount, w->WrongCount};
    fixture::tick(exam, w, 61);
    return seen;
}

} // namespace

class tst_TypingReplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        fixture::startService();
    }
    void init() { testdb::reset(); }
    void cleanupTestCase() { testdb::tearDown(); }

    void windowAndReplayAgree_data();
    void windowAndReplayAgree();
};

void tst_TypingReplay::windowAndReplayAgree_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("caught");
    QTest::addColumn<int>("boxes"); // the end's, and a refusal's
    const QString article = fixture::chineseArticle();
    QTest::newRow("english: right") << true << Script{u"k:aaaaaaaaaa"_s} << false << 1;
    QTest::newRow("english: wrong") << true << Script{u"k:aaxxaa"_s} << false << 1;
    QTest::newRow("english: corrected")
        << true << Script{u"k:aax"_s, u"b"_s, u"b"_s, u"k:aaa"_s, u"s:20"_s, u"k:aa"_s} << false << 1;
    QTest::newRow("english: a line and on")
        << true << Script{u"k:"_s + QString(50, u'a') + u"bbbz"_s, u"b"_s, u"b"_s, u"b"_s,
                          u"b"_s, u"b"_s}
        << false << 1;
    QTest::newRow("english: the input method")
        << true << Script{u"i:aab"_s, u"k:a"_s, u"i:中"_s, u"k:a"_s} << false << 2;
    QTest::newRow("english: the cheating rule")
        << true << Script{u"k:"_s + QString(201, u'z')} << true << 1;
    QTest::newRow("english: a key after the time, before the timer saw it")
        << true << Script{u"k:aa"_s, u"s:30"_s, u"k:aa"_s, u"t:31"_s, u"k:a"_s} << false << 1;
    QTest::newRow("chinese: commits")
        << false << Script{u"p:ni"_s, u"i:"_s + article.left(3), u"i:"_s + article.mid(3, 4)}
        << false << 1;
    QTest::newRow("chinese: corrected")
        << false << Script{u"i:"_s + article.left(2) + u"错"_s, u"b"_s, u"i:"_s + article.mid(2, 3)}
        << false << 1;
    QTest::newRow("chinese: letters, a line and on")
        << false << Script{u"k:ab"_s, u"b"_s, u"b"_s, u"i:"_s + article.left(40)} << false << 1;
    QTest::newRow("chinese: the cheating rule")
        << false << Script{u"i:"_s + QString(60, u'错'), u"i:"_s + QString(60, u'错')} << true << 1;
}

void tst_TypingReplay::windowAndReplayAgree()
{
    QFETCH(bool, english);
    QFETCH(Script, script);
    QFETCH(bool, caught);
    QFETCH(int, boxes);
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    for (int i = 0; i < boxes; ++i)
        dialogs.answer();
    const Seen seen = english ? take<client::Ffingering>(exam, exam.englishHost(), script)
                              : take<client::FUChinese>(exam, exam.chineseHost(), script);
    QVERIFY(seen.opened);
    QTRY_VERIFY(seen.window.isNull());
    const QString shown = english ? exam.english.text() : exam.chinese.text();
    const int right = seen.right;
    const int wrong = seen.wrong;
    const int minutes = 1; // the test's limit, where a test that is not caught ends
    const QString column = english ? u"mEnglist"_s : u"mChinese"_s;
    const core::Rows rows =
        testdb::select(u"select lines, score from testrecord where score is not null"_s);
    QCOMPARE(rows.size(), 1);
    // The service's replay counted what the window counted.
    const QString unit = english ? u"键"_s : u"字"_s;
    QVERIFY2(rows.first()
                 .text(u"lines"_s)
                 .startsWith(u"正确 %1 %2, 错误 %3 %2"_s.arg(right).arg(unit).arg(wrong)),
             qPrintable(rows.first().text(u"lines"_s)));
    const int expected =
        caught ? 0
               : typing::testScore(english ? typing::Test::English : typing::Test::Chinese, right,
                                   wrong, minutes);
    QCOMPARE(fixture::score(exam, column), QString::number(expected));
    QCOMPARE(rows.first().text(u"score"_s), QString::number(expected));
    // What the window told is the service's score.
    QCOMPARE(dialogs.boxes().size(), boxes);
    if (caught) {
        QVERIFY(dialogs.boxes().last().text.contains(u"乱按"_s));
    } else {
        QVERIFY2(dialogs.boxes().last().text.endsWith(QString::number(expected)),
                 qPrintable(dialogs.boxes().last().text));
        QCOMPARE(shown, (english ? u"英文打字"_s : u"中文打字"_s) + QString::number(expected) +
                            u"分"_s);
    }
}

QTEST_MAIN(tst_TypingReplay)
#include "tst_typingreplay.moc"
