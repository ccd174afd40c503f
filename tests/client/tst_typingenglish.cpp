// SPDX-License-Identifier: GPL-3.0-or-later
// The English typing test in its window, on a real database.
#include "ffingering.h"
#include "support/dialogscript.h"
#include "tst_typingfixture.h"
#include "typingtarget.h"

#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;
using fixture::tick;
using fixture::type;

namespace {

// The pixels of a cell that are not its background: the glyph standing in it.
QList<QPoint> glyph(const client::TypingTarget* t, int cell)
{
    // Works on the drawn picture itself. Points are taken relative to the cell's corner, so the
    // same character gives the same list in different cells and on different background colours.
    const QRect r = t->cellRect(cell);
    const QRgb bg = t->cellColour(cell);
    QList<QPoint> out;
    // bottom() and right() of a QRect still belong to it, so both loops include them. The alpha
    // bits are set before comparing, so that only the colour decides.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((t->picture().pixel(x, y) | 0xff000000u) != bg)
                out.append(QPoint(x - r.left(), y - r.top()));
    return out;
}

} // namespace

// Drives the English window with single keystrokes and a clock moved by hand. The test article is
// built of lines of fifty equal letters, a first, then b and so on, so a test can tell from the
// letter which line is on show. A page has five lines, and each further page begins with the last
// line of the one before. Where a box is expected, its answer is laid ready before the step that
// brings it up.
class tst_TypingEnglish : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        fixture::startService();
    }
    void init()
    {
        testdb::connect();
        testdb::reset();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void refusesWithoutTimeLimit_data();
    void refusesWithoutTimeLimit();
    void refusesWithoutText();
    void startsAtTheFirstKeyOfLineOne();
    void storesScoreAndSetsCaption();
    void wrongCellShowsTheTargetCharacter();
    void fiftyFirstCharacterGoesOn();
    void pageRepeatsItsFifthLine();
    void backspaceInEmptiedLineReturns_data();
    void backspaceInEmptiedLineReturns();
    void cheatingStoresZero();
    void refusesCharactersAbove150();
    void pasteAndDropAreRefused();
    void timeRunningOutDuringABoxEndsAfterIt();
    void clockAndTimeBar();
    void stallMovesTheClockAndEndsAtTheLimit();
    void closingEarlyStoresNothing();
    void endClosesItsSubWindowInTheFrame();
};

void tst_TypingEnglish::refusesWithoutTimeLimit_data()
{
    // The limit has to be a whole number of minutes above zero: 2.5 is refused like an empty
    // field, not rounded.
    QTest::addColumn<QString>("minutes");
    QTest::newRow("empty") << u""_s;
    QTest::newRow("zero") << u"0"_s;
    QTest::newRow("fraction") << u"2.5"_s;
}

void tst_TypingEnglish::refusesWithoutTimeLimit()
{
    QFETCH(QString, minutes);
    fixture::Exam exam;
    fixture::setUp(exam, minutes);
    DialogScript dialogs;
    dialogs.answer();
    QVERIFY(!fixture::open<client::Ffingering>(exam, exam.englishHost()));
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Refusal);
    QVERIFY(dialogs.boxes().first().text.contains(u"英文打字的考试时间"_s));
    QVERIFY(fixture::score(exam, u"mEnglist"_s).isEmpty());
    // A refused start leaves the bar's range and the button's caption as they were set up.
    QCOMPARE(exam.bar.maximum(), 20);
    QCOMPARE(exam.english.text(), u"英文打字"_s);
}

void tst_TypingEnglish::refusesWithoutText()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    // A Chinese text of the chosen name is not an English one.
    testdb::exec(u"update article set tName='练习一' where tType='Chinese'"_s);
    // The Chinese article now carries the chosen name and is the only kind left. A search by name
    // without the type would find it and open the window with it.
    testdb::exec(u"delete from article where tType='Englist'"_s);
    DialogScript dialogs;
    dialogs.answer();
    QVERIFY(!fixture::open<client::Ffingering>(exam, exam.englishHost()));
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Refusal);
    QVERIFY(dialogs.boxes().first().text.contains(u"英文打字文本"_s));
    QVERIFY(fixture::score(exam, u"mEnglist"_s).isEmpty());
}

void tst_TypingEnglish::startsAtTheFirstKeyOfLineOne()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"3"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"英文打字测试"_s);
    QCOMPARE(w->EditTime->text(), u"3"_s);
    QCOMPARE(w->EditSecond->text(), u"00"_s);
    QCOMPARE(w->EditRight->text(), u"0"_s);
    QCOMPARE(exam.bar.maximum(), 180);
    QCOMPARE(exam.bar.value(), 0);
    QVERIFY(w->EditLine[0]->isEnabled());
    // The other lines open up one by one, as each line before them is filled.
    for (int j = 1; j < 5; ++j)
        QVERIFY(!w->EditLine[j]->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->EditLine[0]);
    for (int k = 1; k <= 50; ++k)
        QCOMPARE(w->ImageLine[4]->cellColour(k), typing::kUntyped);

    // Caret keys and Tab neither start the clock nor count.
    QTest::keyClick(w->EditLine[0], Qt::Key_Left);
    // Tab must not move the focus off the line either, as the check after Enter shows when
    // Backspace leaves it in place.
    QTest::keyClick(w->EditLine[0], Qt::Key_Tab);
    QTest::keyClick(w->EditLine[0], Qt::Key_Delete);
    // Stricter than the Chinese window, where even Shift starts the clock.
    QVERIFY(!w->TimerSum->isActive());
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    // Enter starts it and counts nowhere.
    QTest::keyClick(w->EditLine[0], Qt::Key_Return);
    QVERIFY(w->TimerSum->isActive());
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    QVERIFY(w->EditLine[0]->text().isEmpty());
    // Line 1 has no way back to a line before.
    type(u"\b"_s);
    QCOMPARE(QApplication::focusWidget(), w->EditLine[0]);
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    w->close();
}

// One line of input, 45 right and 5 wrong, scored after exactly one minute. The tick at 59 seconds
// shows that the test does not end early.
void tst_TypingEnglish::storesScoreAndSetsCaption()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"1"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    type(QString(45, u'a') + QString(5, u'z'));
    QCOMPARE(w->RightCount, 45);
    QCOMPARE(w->WrongCount, 5);
    QCOMPARE(w->EditRight->text(), u"45 键"_s);
    QCOMPARE(w->EditWorse->text(), u"5 键"_s);
    // 45 of 50 is 90 percent.
    QCOMPARE(w->EditRightLv->text(), u"90 %"_s);
    tick(exam, w, 59);
    QVERIFY(w);
    QCOMPARE(exam.bar.value(), 59);
    QCOMPARE(w->EditTime->text(), u"0"_s);
    QCOMPARE(w->EditSecond->text(), u"1"_s);
    dialogs.answer();
    tick(exam, w, 1);
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Notice);
    // 60 fits n = 40, the 45 right less the 5 wrong: 1.5n and 2n - 20, the two formulas used
    // further down, both give 60 there. With n = 45 they would give 67.5 and 70.
    QCOMPARE(dialogs.boxes().first().text, u" 时间到!  你英文打字分数为：  60"_s);
    QCOMPARE(fixture::score(exam, u"mEnglist"_s), u"60"_s);
    QVERIFY(fixture::score(exam, u"mChinese"_s).isEmpty());
    QCOMPARE(exam.english.text(), u"英文打字60分"_s);
    QCOMPARE(exam.bar.value(), 0);
    QTRY_VERIFY(w.isNull());
}

// A wrong key must colour the cell but leave the target character in it, so the student still sees
// what was asked for. The typed character shows only in the input line.
void tst_TypingEnglish::wrongCellShowsTheTargetCharacter()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"1"_s, u"xyxyxyxy"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    const client::TypingTarget* line = w->ImageLine[0];
    // Taken before anything is typed, as the pattern for the comparisons after the wrong key and
    // after Backspace.
    const QList<QPoint> y = glyph(line, 2);
    // Two empty lists would be equal and would make the later comparisons pass without a glyph.
    QVERIFY(!y.isEmpty());
    QVERIFY(y != glyph(line, 1)); // 'y' is not drawn like 'x'

    type(u"xx"_s);
    QCOMPARE(w->RightCount, 1);
    QCOMPARE(w->WrongCount, 1);
    QCOMPARE(line->cellColour(1), typing::kRight);
    QCOMPARE(line->cellColour(2), typing::kWrong);
    QCOMPARE(glyph(line, 2), y); // the target's 'y', not the 'x' typed
    QCOMPARE(w->EditLine[0]->text(), u"xx"_s);

    // Taking the wrong character back also takes back its count. Mistakes that were corrected do
    // not weigh on the score.
    type(u"\b"_s);
    QCOMPARE(w->WrongCount, 0);
    QCOMPARE(w->RightCount, 1);
    QCOMPARE(line->cellColour(2), typing::kUntyped);
    QCOMPARE(glyph(line, 2), y);
    QCOMPARE(w->EditLine[0]->text(), u"x"_s);
    // The text runs out after 24 characters: past its end every character is wrong.
    type(u"yxyxyxyxyxyxyxyxyxyxyxy"_s);
    // The text is 8 characters, shown three times. The x kept from before and the 23 typed now are
    // all right.
    QCOMPARE(w->RightCount, 24);
    type(u"x"_s);
    QCOMPARE(w->WrongCount, 1);
    // The line has 50 cells, so cell 25 exists although no target stands in it.
    QCOMPARE(line->cellColour(25), typing::kWrong);
    w->close();
}

void tst_TypingEnglish::fiftyFirstCharacterGoesOn()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    type(QString(50, u'a'));
    QCOMPARE(w->EditLine[0]->text().size(), 50);
    // The change of line comes with the 50th character, before the 51st is typed. The full line is
    // then closed to input.
    QVERIFY(!w->EditLine[0]->isEnabled());
    QVERIFY(w->EditLine[1]->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->EditLine[1]);
    type(u"b"_s);
    QCOMPARE(w->EditLine[0]->text().size(), 50);
    QCOMPARE(w->EditLine[1]->text(), u"b"_s);
    QCOMPARE(w->RightCount, 51);
    QCOMPARE(w->WrongCount, 0);
    w->close();
}

void tst_TypingEnglish::pageRepeatsItsFifthLine()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"5"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    // A copy, since the page turn puts another line in this place.
    const QString fifth = w->PageLines[4];
    QCOMPARE(fifth, QString(50, u'e'));
    // 200 characters fill four lines and leave the focus on the fifth, one line short of the page
    // turn.
    type(QString(50, u'a') + QString(50, u'b') + QString(50, u'c') + QString(50, u'd'));
    QCOMPARE(QApplication::focusWidget(), w->EditLine[4]);
    tick(exam, w, 1);
    // Read after a tick, so that it is not 0 and a bar reset by the page turn would be noticed.
    const int bar = exam.bar.value();
    type(QString(50, u'e'));
    QCOMPARE(w->RightCount, 250);
    QCOMPARE(w->WrongCount, 0);
    // The new page starts with the line just typed, then the four after it.
    QCOMPARE(w->PageLines[0], fifth);
    QCOMPARE(w->PageLines[1], QString(50, u'f'));
    QCOMPARE(w->PageLines[4], QString(50, u'a')); // the text again, from its start
    QCOMPARE(w->LineCursor, 8);
    for (int j = 0; j < 5; ++j) {
        QVERIFY(w->EditLine[j]->text().isEmpty());
        QCOMPARE(w->EditLine[j]->isEnabled(), j == 0);
        QCOMPARE(w->ImageLine[j]->cellColour(1), typing::kUntyped);
    }
    QCOMPARE(QApplication::focusWidget(), w->EditLine[0]);
    QCOMPARE(exam.bar.value(), bar); // the time bar goes on through a new page
    QCOMPARE(exam.bar.maximum(), 300);
    type(u"e"_s);
    // The repeated line must be typed again and counts again, so the total can run ahead of the
    // place in the text.
    QCOMPARE(w->RightCount, 251);
    w->close();
}

void tst_TypingEnglish::backspaceInEmptiedLineReturns_data()
{
    QTest::addColumn<int>("line");
    for (int k = 2; k <= 5; ++k)
        QTest::newRow(qPrintable(u"line %1"_s.arg(k))) << k;
}

void tst_TypingEnglish::backspaceInEmptiedLineReturns()
{
    QFETCH(int, line);
    fixture::Exam exam;
    fixture::setUp(exam, u"5"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    QString text;
    for (int k = 1; k < line; ++k)
        text += QString(50, QChar(u'a' + k - 1));
    type(text + u"z"_s);
    QCOMPARE(w->WrongCount, 1);
    // The key that empties the line also goes back, with no second Backspace needed.
    type(u"\b"_s);
    QCOMPARE(w->WrongCount, 0);
    QVERIFY(!w->EditLine[line - 1]->isEnabled());
    QVERIFY(w->EditLine[line - 2]->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->EditLine[line - 2]);
    // The end of the line before can be corrected, and filling it goes on again.
    type(u"\bz"_s);
    QCOMPARE(w->RightCount, 50 * (line - 1) - 1);
    QCOMPARE(w->WrongCount, 1);
    QCOMPARE(w->ImageLine[line - 2]->cellColour(50), typing::kWrong);
    // Filling the line again moves on even though its last character is wrong. The student may
    // correct but is not held to it.
    QVERIFY(w->EditLine[line - 1]->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->EditLine[line - 1]);
    w->close();
}

void tst_TypingEnglish::cheatingStoresZero()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"10"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    // 200 wrong, with one taken back and typed again on the way: still allowed.
    type(QString(199, u'z') + u"\bzz"_s);
    QVERIFY(w);
    // 199 wrong, one taken back and two more typed make 200, though 201 wrong keys were pressed.
    // The limit looks at what stands wrong now, not at all wrong keys ever pressed.
    QCOMPARE(w->WrongCount, 200);
    QCOMPARE(dialogs.boxes().size(), 0);
    // Moves the bar to 1, so that the reset to 0 below can be noticed.
    tick(exam, w, 1);
    QCOMPARE(exam.bar.value(), 1);
    dialogs.answer();
    // The 201st wrong character ends the test at once. The Chinese window already does so at the
    // 101st.
    type(u"z"_s);
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().text,
             u"你在考试期间乱按，系统已经把你这次违纪记录保存到电脑中"_s);
    // A real 0 is stored, unlike after an early close, which leaves the score empty.
    QCOMPARE(fixture::score(exam, u"mEnglist"_s), u"0"_s);
    QCOMPARE(exam.bar.value(), 0);
    QCOMPARE(exam.english.text(), u"英文打字"_s);
    QTRY_VERIFY(w.isNull());
}

void tst_TypingEnglish::refusesCharactersAbove150()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    client::TypingEdit* line = w->EditLine[0];
    const QString full = u"，"_s;
    // A key of a full-width character, and an input method's commit of Chinese.
    dialogs.answer();
    // The key is sent with its text directly, as no key code stands for a full-width comma.
    QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, full, Qt::NoModifier);
    dialogs.answer();
    fixture::commit(u"你好"_s);
    // One box for the key and one for the commit: the two characters committed together bring up a
    // single box.
    QTRY_COMPARE(dialogs.boxes().size(), 2);
    for (const auto& box : dialogs.boxes()) {
        QCOMPARE(box.kind, gui::Dialogs::Kind::Refusal);
        QCOMPARE(box.text, u",不能输入中文或全角符号"_s);
    }
    QVERIFY(line->text().isEmpty());
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    // Refused input does not start the clock, so a student who forgot to switch off the input
    // method loses no time.
    QVERIFY(!w->TimerSum->isActive());

    // Composing shows nothing that counts; a Latin commit counts as keystrokes.
    fixture::preedit(u"ni"_s);
    QVERIFY(line->text().isEmpty());
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    fixture::commit(u"ab"_s);
    QCOMPARE(line->text(), u"ab"_s);
    // The text begins with a's, so of the committed "ab" the first is right and the second wrong.
    QCOMPARE(w->RightCount, 1);
    QCOMPARE(w->WrongCount, 1);
    QVERIFY(w->TimerSum->isActive());
    // Code 150 itself passes the filter (and is wrong here); control characters count nowhere.
    QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(QChar(150)), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, line, Qt::Key_Escape, u"\x1b"_s, Qt::NoModifier);
    QCOMPARE(w->WrongCount, 1);
    w->close();
}

// Tries each way by which text could enter other than by typing it. One typed letter stands in the
// line beforehand, so that an undo would have something to take away.
void tst_TypingEnglish::pasteAndDropAreRefused()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    client::TypingEdit* line = w->EditLine[0];
    QGuiApplication::clipboard()->setText(u"aaaaaaaaaa"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"aaaaaaaaaa"_s); // there is something to paste
    type(u"a"_s);
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier); // nor undo
    QTest::mouseClick(line, Qt::MiddleButton);
    QCOMPARE(line->contextMenuPolicy(), Qt::NoContextMenu);
    QMimeData data;
    data.setText(u"aaaa"_s);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &drop);
    // Exactly the typed letter is left: nothing was added by paste or drop, and nothing was
    // removed by undo.
    QCOMPARE(line->text(), u"a"_s);
    QCOMPARE(w->RightCount, 1);
    QCOMPARE(w->WrongCount, 0);
    // A click selects nothing and leaves the caret at the end.
    QTest::mouseDClick(line, Qt::LeftButton);
    // A double click in an ordinary line edit selects a word, and the next key would replace it.
    QVERIFY(!line->hasSelectedText());
    // Adds to the end and gives "aa". With a selection it would have replaced the first letter.
    type(u"a"_s);
    QCOMPARE(line->text(), u"aa"_s);
    w->close();
}

void tst_TypingEnglish::timeRunningOutDuringABoxEndsAfterIt()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"1"_s);
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    type(u"aaa"_s);
    // The box of the window is its child: the test may not end and close the window while
    // the box is open (the clock goes on meanwhile), only once it is closed.
    QList<gui::Dialogs::Box> boxes;
    bool endedInside = false;
    // A handler of its own is used here, since time has to pass while the box is open, which an
    // answer laid ready beforehand cannot do.
    gui::Dialogs::setHandler([&](const gui::Dialogs::Box& box) {
        boxes.append(box);
        // Only the first box, the refusal, moves the clock. The second one is the result and must
        // merely be answered.
        if (boxes.size() == 1) {
            tick(exam, w, 60);
            // Has to be recorded inside the handler: afterwards both boxes and the score are
            // there, and it could no longer be told when they came.
            endedInside = boxes.size() > 1 || !fixture::score(exam, u"mEnglist"_s).isEmpty();
        }
        return QMessageBox::Ok;
    });
    QTest::sendKeyEvent(QTest::Click, w->EditLine[0], Qt::Key_unknown, u"中"_s, Qt::NoModifier);
    QVERIFY(!endedInside);
    QTRY_COMPARE(boxes.size(), 2); // once the score is stored
    // The handler refers to locals of this function and is taken out once both boxes have come.
    gui::Dialogs::setHandler({});
    QCOMPARE(boxes.at(0).text, u",不能输入中文或全角符号"_s);
    // 3 right over 1 minute: 1.5 * 3 = 4.5, cut to 4.
    QCOMPARE(boxes.at(1).text, u" 时间到!  你英文打字分数为：  4"_s);
    QCOMPARE(fixture::score(exam, u"mEnglist"_s), u"4"_s);
    QTRY_VERIFY(w.isNull());
}

void tst_TypingEnglish::clockAndTimeBar()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"2"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    QCOMPARE(exam.bar.maximum(), 120);
    type(QString(40, u'a'));
    QVERIFY(w->TimerSum->isActive());
    QCOMPARE(w->TimerSum->interval(), 1000);
    tick(exam, w, 1);
    QCOMPARE(w->EditTime->text(), u"1"_s);
    QCOMPARE(w->EditSecond->text(), u"59"_s);
    // During the first minute there is no full minute to measure, so the speed stays at 0.
    QCOMPARE(w->EditSpeed->text(), u"0"_s);
    tick(exam, w, 60);
    // Past the first minute the speed shows what was typed in it.
    QCOMPARE(w->EditTime->text(), u"0"_s);
    QCOMPARE(w->EditSecond->text(), u"59"_s);
    QCOMPARE(w->EditSpeed->text(), u"40 键/分钟"_s);
    QCOMPARE(exam.bar.value(), 61);
    type(QString(10, u'a') + QString(50, u'b'));
    dialogs.answer();
    // 1 + 60 + 59 = 120 seconds, exactly the limit.
    tick(exam, w, 59);
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    // 100 right over 2 minutes: n = 50, 2n - 20 = 80.
    QCOMPARE(dialogs.boxes().first().text, u" 时间到!  你英文打字分数为：  80"_s);
    QCOMPARE(fixture::score(exam, u"mEnglist"_s), u"80"_s);
    QTRY_VERIFY(w.isNull());
}

void tst_TypingEnglish::stallMovesTheClockAndEndsAtTheLimit()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"2"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    type(QString(40, u'a'));
    // Three ordinary ticks come first, so the stall starts from a running clock and the shown time
    // must cover both, 3 + 7 = 10 seconds.
    tick(exam, w, 3);
    // Held up for 7 s: the next tick shows the time that passed, not one second more.
    fixture::stall(exam, w, 7);
    QCOMPARE(w->EditTime->text(), u"1"_s);
    QCOMPARE(w->EditSecond->text(), u"50"_s);
    // The bar follows the same time as the clock and not the number of ticks.
    QCOMPARE(exam.bar.value(), 10);
    // Over a minute boundary the speed counts the whole minute that passed.
    fixture::stall(exam, w, 60);
    QCOMPARE(w->EditTime->text(), u"0"_s);
    QCOMPARE(w->EditSecond->text(), u"50"_s);
    QCOMPARE(w->EditSpeed->text(), u"40 键/分钟"_s);
    // Held up past the limit: the test ends at it, scored over its two minutes.
    dialogs.answer();
    fixture::stall(exam, w, 600);
    // 670 seconds have gone by on the clock, but only the 120 allowed may enter the score.
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    // 40 right over 2 minutes: n = 20, 1.5n = 30.
    QCOMPARE(dialogs.boxes().first().text, u" 时间到!  你英文打字分数为：  30"_s);
    QCOMPARE(fixture::score(exam, u"mEnglist"_s), u"30"_s);
    QTRY_VERIFY(w.isNull());
}

void tst_TypingEnglish::closingEarlyStoresNothing()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"2"_s);
    DialogScript dialogs;
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(w);
    type(u"aaa"_s);
    tick(exam, w, 5);
    // close() gives true, so the window may be left during a running test without a question being
    // asked.
    QVERIFY(w->close());
    QTRY_VERIFY(w.isNull());
    // Leaving early is not a result: the score stays empty and the caption unchanged.
    QVERIFY(fixture::score(exam, u"mEnglist"_s).isEmpty());
    QCOMPARE(exam.bar.value(), 5); // left where it was, as the main window expects
    QCOMPARE(exam.english.text(), u"英文打字"_s);
    QCOMPARE(dialogs.boxes().size(), 0);
}

// In the main window the test lives inside an MDI frame. When it ends, the sub-window around it
// has to go as well, or an empty frame would stay behind.
void tst_TypingEnglish::endClosesItsSubWindowInTheFrame()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"1"_s);
    DialogScript dialogs;
    QMdiArea frame;
    frame.resize(1024, 768);
    // Built by hand, because here the window goes into the frame. It therefore gets the exam's
    // clock itself, before start(), so that tick() can move its time.
    auto* w = new client::Ffingering(exam.context, exam.englishHost());
    w->setNow(exam.now());
    QVERIFY(w->start());
    QPointer<QMdiSubWindow> sub =
        frame.addSubWindow(w, Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The plain pointer is left dangling when the window deletes itself. The QPointer turns null
    // and can be checked.
    QPointer<client::Ffingering> guard = w;
    frame.show();
    sub->showMaximized();
    // A window that is not yet on screen cannot reliably take the focus, which the typing below
    // depends on.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    w->EditLine[0]->setFocus();
    type(u"a"_s);
    dialogs.answer();
    tick(exam, guard, 60);
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    // The window goes first and its sub-window may follow in a later turn of the event loop, so
    // each is waited for.
    QTRY_VERIFY(guard.isNull());
    QTRY_VERIFY(sub.isNull());
    QVERIFY(frame.subWindowList().isEmpty());
}

QTEST_MAIN(tst_TypingEnglish)
#include "tst_typingenglish.moc"
