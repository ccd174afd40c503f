// SPDX-License-Identifier: GPL-3.0-or-later
// The Chinese typing test in its window, on a real database.
#include "fuchinese.h"
#include "support/dialogscript.h"
#include "tst_typingfixture.h"
#include "typingtarget.h"

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;
using fixture::commit;
using fixture::tick;
using fixture::type;

namespace {

// Characters `from` to `to` (exclusive) of the source text, the article three times.
QString source(int from, int to)
{
    // mid() takes a length, hence the subtraction. Positions count characters, two GBK bytes each
    // for Chinese ones, so 32 of them make one line of the window.
    return typing::sourceText(fixture::chineseArticle()).mid(from, to - from);
}

} // namespace

// Each test prepares an exam, opens the window and types into it through commit() and type().
// These take no line as argument: the text lands wherever the window has moved the focus, which is
// why focus is checked so often. Time passes only as tick() and stall() say. The window is held in
// a QPointer, since it deletes itself after closing, and DialogScript collects the boxes it shows.
class tst_TypingChinese : public QObject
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

    void refusesWithoutTimeOrText_data();
    void refusesWithoutTimeOrText();
    void opensWithTheFirstPage();
    void threeCharacterCommitJudgesThree();
    void twoLettersAreOnePair();
    void composingNeverCounts();
    void pagesDoNotRepeat();
    void lineHoldsSixtyFourBytes();
    void backspaceInEmptiedLineReturns_data();
    void backspaceInEmptiedLineReturns();
    void storesScoreAndSetsCaption();
    void stallMovesTheClockAndEndsAtTheLimit();
    void cheatingStoresZero();
    void keysOnlyTypeCharacters();
    void pasteAndDropAreRefused();
};

// An empty limit and a limit of zero must give the same message. The row without a text has a
// valid limit, so that the refusal can only come from the missing text.
void tst_TypingChinese::refusesWithoutTimeOrText_data()
{
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("no time") << u""_s << true << u"中文打字的考试时间"_s;
    QTest::newRow("zero minutes") << u"0"_s << true << u"中文打字的考试时间"_s;
    QTest::newRow("no text") << u"1"_s << false << u"中文打字文本"_s;
}

void tst_TypingChinese::refusesWithoutTimeOrText()
{
    QFETCH(QString, minutes);
    QFETCH(bool, text);
    QFETCH(QString, message);
    fixture::Exam exam;
    fixture::setUp(exam, minutes);
    // Only the Chinese article goes. The English one stays and must not be taken in its place.
    if (!text)
        testdb::exec(u"delete from article where tType='Chinese'"_s);
    DialogScript dialogs;
    // The answer is laid ready before the window is opened, because the refusal comes out of the
    // opening itself.
    dialogs.answer();
    QVERIFY(!fixture::open<client::FUChinese>(exam, exam.chineseHost()));
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Refusal);
    QVERIFY(dialogs.boxes().first().text.contains(message));
    // A refused start must leave the score empty. A stored 0 would count as a test that was taken.
    QVERIFY(fixture::score(exam, u"mChinese"_s).isEmpty());
}

void tst_TypingChinese::opensWithTheFirstPage()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"4"_s);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"中文打字"_s);
    QCOMPARE(w->EditTime->text(), u"4"_s);
    QCOMPARE(w->EditSecond->text(), u"00"_s);
    // The bar counts seconds: 4 minutes make 240.
    QCOMPARE(exam.bar.maximum(), 240);
    QCOMPARE(typing::fromGbk(w->PageLines[0]), source(0, 32));
    QCOMPARE(typing::fromGbk(w->PageLines[2]), source(64, 96));
    // Cells are counted from 1, unlike the lines, which are indexed from 0. One Chinese character
    // takes one cell.
    for (int k = 1; k <= 32; ++k)
        QCOMPARE(w->ImageTarget[2]->cellColour(k), typing::kUntyped);
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[0]);
    // Only the line being typed is enabled, so a student cannot click ahead into a later one.
    QVERIFY(!w->RichEditInput[1]->isEnabled() && !w->RichEditInput[2]->isEnabled());
    // Opening the window uses up no time. The clock waits for the first key.
    QVERIFY(!w->TimerSum->isActive());
    // Any key starts the clock, even one that types nothing.
    QTest::keyClick(w->RichEditInput[0], Qt::Key_Shift);
    QVERIFY(w->TimerSum->isActive());
    // Line 1 has no way back to a line before.
    type(u"\b"_s);
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[0]);
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    w->close();
}

// An input method delivers whole phrases at once, and each character in them must be judged by
// itself against its own cell.
void tst_TypingChinese::threeCharacterCommitJudgesThree()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    commit(source(0, 3));
    QCOMPARE(w->RightCount, 3);
    QCOMPARE(w->WrongCount, 0);
    for (int k = 1; k <= 3; ++k)
        QCOMPARE(w->ImageTarget[0]->cellColour(k), typing::kRight);
    QCOMPARE(w->ImageTarget[0]->cellColour(4), typing::kUntyped);
    QCOMPARE(w->EditRight->text(), u"3 字"_s);
    QCOMPARE(w->EditRightLv->text(), u"100%"_s);
    QVERIFY(w->TimerSum->isActive());
    // A phrase with one wrong character in the middle.
    commit(source(3, 4) + u"错"_s + source(5, 6));
    // Two of the second phrase's three characters match, so 3 + 2 are right and 1 is wrong. The
    // wrong one is the fifth character typed and so stands in cell 5.
    QCOMPARE(w->RightCount, 5);
    QCOMPARE(w->WrongCount, 1);
    QCOMPARE(w->ImageTarget[0]->cellColour(5), typing::kWrong);
    QCOMPARE(w->EditWorse->text(), u"1 字"_s);
    // 5 of 6 is 83.3 percent, shown as a whole number.
    QCOMPARE(w->EditRightLv->text(), u"83%"_s);
    w->close();
}

// A letter is one byte in GBK and a cell stands for two. A single letter is therefore not judged
// until a second one completes the pair, and the pair counts as one wrong character, not two.
void tst_TypingChinese::twoLettersAreOnePair()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    type(u"a"_s);
    QCOMPARE(w->RichEditInput[0]->text(), u"a"_s);
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    QCOMPARE(w->ImageTarget[0]->cellColour(1), typing::kUntyped);
    type(u"b"_s);
    QCOMPARE(w->WrongCount, 1);
    QCOMPARE(w->ImageTarget[0]->cellColour(1), typing::kWrong);
    // Taking back the letters: the lone one waits, the pair goes with the second.
    type(u"\b"_s);
    // One letter of the pair is gone, yet the cell keeps its verdict until the line is empty
    // again.
    QCOMPARE(w->WrongCount, 1);
    type(u"\b"_s);
    QCOMPARE(w->WrongCount, 0);
    QCOMPARE(w->ImageTarget[0]->cellColour(1), typing::kUntyped);
    QVERIFY(w->RichEditInput[0]->text().isEmpty());
    w->close();
}

// Text still being composed is only a preview: it must reach neither the line nor the counts,
// though it does start the clock.
void tst_TypingChinese::composingNeverCounts()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    fixture::preedit(u"zhong'wen"_s);
    QVERIFY(w->RichEditInput[0]->text().isEmpty());
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    QVERIFY(w->TimerSum->isActive()); // the keys of composing start the clock
    fixture::preedit(u"zhong"_s);
    // Composing ends with an event whose preview is empty and whose commit string holds the chosen
    // characters. Only that string may be entered, with nothing left of the letters composed
    // before.
    QInputMethodEvent done(QString(), {});
    done.setCommitString(source(0, 2));
    QApplication::sendEvent(w->RichEditInput[0], &done);
    QCOMPARE(w->RichEditInput[0]->text(), source(0, 2));
    QCOMPARE(w->RightCount, 2);
    w->close();
}

void tst_TypingChinese::pagesDoNotRepeat()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"5"_s);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    // Exactly 32 characters fill the line, and the window moves on at the last of them without
    // waiting for a further key.
    commit(source(0, 32));
    QVERIFY(!w->RichEditInput[0]->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[1]);
    commit(source(32, 64));
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[2]);
    // Puts 1 on the time bar, so that the check after the page turn can tell a bar that goes on
    // from one that was reset.
    tick(exam, w, 1);
    commit(source(64, 96));
    QCOMPARE(w->RightCount, 96);
    QCOMPARE(w->WrongCount, 0);
    // The next three lines of text, none of the old page again.
    QCOMPARE(typing::fromGbk(w->PageLines[0]), source(96, 128));
    // Two pages of three lines have been taken from the text. The English window repeats a line on
    // each new page and counts differently.
    QCOMPARE(w->LineCursor, 6);
    // The old input and colours must be gone from all three lines, and only the first may take
    // keys again.
    for (int j = 0; j < 3; ++j) {
        QVERIFY(w->RichEditInput[j]->text().isEmpty());
        QCOMPARE(w->RichEditInput[j]->isEnabled(), j == 0);
        QCOMPARE(w->ImageTarget[j]->cellColour(1), typing::kUntyped);
    }
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[0]);
    QCOMPARE(exam.bar.value(), 1);
    QCOMPARE(exam.bar.maximum(), 300);
    // The counts run on over the page turn, from 96 to 97.
    commit(source(96, 97));
    QCOMPARE(w->RightCount, 97);
    w->close();
}

// A line is full by bytes and not by characters: 64 bytes are 32 Chinese characters, or fewer
// characters in more cells once single letters are mixed in.
void tst_TypingChinese::lineHoldsSixtyFourBytes()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    // 60 bytes, then a phrase of three: two fill the line, the third opens the next one.
    commit(source(0, 30));
    commit(source(30, 33));
    QCOMPARE(w->RichEditInput[0]->text(), source(0, 32));
    QCOMPARE(w->RichEditInput[1]->text(), source(32, 33));
    QCOMPARE(w->RightCount, 33);
    QCOMPARE(w->WrongCount, 0);
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[1]);

    // A lone letter in the last byte: a character no longer fits and goes on.
    commit(source(33, 63));
    type(u"x"_s);
    // The line holds 31 Chinese characters, 62 bytes, and the letter makes 63.
    QCOMPARE(typing::toGbk(w->RichEditInput[1]->text()).size(), 63);
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[1]);
    commit(source(64, 65));
    QCOMPARE(w->RichEditInput[2]->text(), source(64, 65));
    QCOMPARE(w->RightCount, 33 + 30 + 1);
    QCOMPARE(w->WrongCount, 0);
    w->close();
}

void tst_TypingChinese::backspaceInEmptiedLineReturns_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("line 2") << 2;
    QTest::newRow("line 3") << 3;
}

void tst_TypingChinese::backspaceInEmptiedLineReturns()
{
    QFETCH(int, line);
    fixture::Exam exam;
    fixture::setUp(exam, u"5"_s);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    commit(source(0, 32 * (line - 1)));
    commit(u"错"_s);
    QCOMPARE(w->WrongCount, 1);
    // A single Backspace does both: it removes the only character and, as the line is now empty,
    // hands the focus back.
    type(u"\b"_s);
    QCOMPARE(w->WrongCount, 0);
    QVERIFY(!w->RichEditInput[line - 1]->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[line - 2]);
    // The end of the line before is taken back and typed again; the line then goes on.
    type(u"\b"_s);
    QCOMPARE(w->RightCount, 32 * (line - 1) - 1);
    QCOMPARE(w->ImageTarget[line - 2]->cellColour(32), typing::kUntyped);
    commit(u"错"_s);
    QCOMPARE(w->WrongCount, 1);
    QCOMPARE(w->ImageTarget[line - 2]->cellColour(32), typing::kWrong);
    // A full line goes on even when its last character is wrong.
    QCOMPARE(QApplication::focusWidget(), w->RichEditInput[line - 1]);
    w->close();
}

// 40 right and 10 wrong characters, then the clock runs to the limit in two steps, 61 + 59 = 120
// seconds. The stop after 61 lets the speed of the first full minute be read.
void tst_TypingChinese::storesScoreAndSetsCaption()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"2"_s);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    commit(source(0, 32));
    commit(source(32, 40));
    commit(QString(10, u'错'));
    QCOMPARE(w->RightCount, 40);
    QCOMPARE(w->WrongCount, 10);
    tick(exam, w, 61);
    // The 10 wrong characters are not part of the speed.
    QCOMPARE(w->EditSpeed->text(), u"40 字/分钟"_s);
    dialogs.answer();
    tick(exam, w, 59);
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    // Ten times the pace no longer holds here. 40 right over 2 minutes would give 200, and 150
    // with the wrong ones taken off, yet 82 is expected.
    QCOMPARE(dialogs.boxes().first().text, u"间到!  你中文打字分数为：  82"_s);
    QCOMPARE(fixture::score(exam, u"mChinese"_s), u"82"_s);
    // The two typing tests share one mark row, so the other test's column must stay untouched.
    QVERIFY(fixture::score(exam, u"mEnglist"_s).isEmpty());
    QCOMPARE(exam.chinese.text(), u"中文打字82分"_s);
    QCOMPARE(exam.bar.value(), 0);
    // The window goes away by itself only after its box has been answered.
    QTRY_VERIFY(w.isNull());
}

void tst_TypingChinese::stallMovesTheClockAndEndsAtTheLimit()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"2"_s);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    commit(source(0, 10));
    tick(exam, w, 3);
    // 3 + 7 = 10 seconds are gone, which leaves 1:50 of the two minutes although far fewer than
    // ten ticks were handled.
    fixture::stall(exam, w, 7);
    QCOMPARE(w->EditTime->text(), u"1"_s);
    QCOMPARE(w->EditSecond->text(), u"50"_s);
    QCOMPARE(exam.bar.value(), 10);
    dialogs.answer();
    // Runs far past the limit. The score must still be taken over the two minutes allowed and not
    // over the time that really went by.
    fixture::stall(exam, w, 600);
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    // 10 right over 2 minutes: n = 5, 10n = 50.
    QCOMPARE(dialogs.boxes().first().text, u"间到!  你中文打字分数为：  50"_s);
    QCOMPARE(fixture::score(exam, u"mChinese"_s), u"50"_s);
    QTRY_VERIFY(w.isNull());
}

void tst_TypingChinese::cheatingStoresZero()
{
    fixture::Exam exam;
    fixture::setUp(exam, u"10"_s);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    // The hundredth wrong character is still tolerated. 100 characters are also more than a page
    // of 96, so the count of wrong ones has to survive the page turn.
    commit(QString(100, u'错'));
    QVERIFY(w);
    QCOMPARE(w->WrongCount, 100);
    QCOMPARE(dialogs.boxes().size(), 0);
    // Moves the bar off 0, so that its return to 0 at the end can be seen.
    tick(exam, w, 1);
    dialogs.answer();
    // The 101st wrong character ends the test at once, long before the 10 minutes are over.
    commit(u"错"_s);
    QTRY_COMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().text,
             u"你在考试期间乱按，系统已经把你这次违纪记录保存到电脑中"_s);
    // The stored score is a real 0 and not an empty field, which would look like a test not yet
    // taken. The button's caption shows no score.
    QCOMPARE(fixture::score(exam, u"mChinese"_s), u"0"_s);
    QCOMPARE(exam.bar.value(), 0);
    QCOMPARE(exam.chinese.text(), u"中文打字"_s);
    QTRY_VERIFY(w.isNull());
}

// Input may only grow or shrink at its end, since each character is judged by its position. Keys
// that move the caret, select or delete elsewhere must do nothing.
void tst_TypingChinese::keysOnlyTypeCharacters()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    client::TypingEdit* line = w->RichEditInput[0];
    commit(source(0, 2));
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab})
        QTest::keyClick(line, k);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier); // select all
    QTest::keyClick(line, Qt::Key_Backspace, Qt::ControlModifier);
    commit(source(2, 3));
    // Shows that all those keys were without effect: a moved caret would have put the third
    // character elsewhere, and a selection would have been replaced by it.
    QCOMPARE(line->text(), source(0, 3));
    QCOMPARE(line->cursorPosition(), 3);
    QCOMPARE(w->RightCount, 3);
    // Space types a blank (a lone byte, waiting for its partner).
    type(u" "_s);
    QCOMPARE(line->text(), source(0, 3) + u" "_s);
    QCOMPARE(w->RightCount + w->WrongCount, 3);
    w->close();
}

void tst_TypingChinese::pasteAndDropAreRefused()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    client::TypingEdit* line = w->RichEditInput[0];
    QGuiApplication::clipboard()->setText(source(0, 10));
    // Without text on the clipboard the refusals below would prove nothing.
    QCOMPARE(QGuiApplication::clipboard()->text(), source(0, 10));
    // Both paste shortcuts are tried, and then the middle button, which pastes the selection on
    // X11.
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(line, Qt::MiddleButton);
    QMimeData data;
    data.setText(source(0, 10));
    // The events are built by hand and sent straight to the line, so no real drag is needed. They
    // only point to data, which must outlive them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &enter);
    QVERIFY(!enter.isAccepted());
    // Sent although the drag was not accepted, so that the drop is shown to be refused by itself.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &drop);
    // The usual context menu of a line edit would offer Paste.
    QCOMPARE(line->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(line->text().isEmpty());
    QCOMPARE(w->RightCount + w->WrongCount, 0);
    w->close();
}

QTEST_MAIN(tst_TypingChinese)
#include "tst_typingchinese.moc"
