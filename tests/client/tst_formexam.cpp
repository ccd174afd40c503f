// SPDX-License-Identifier: GPL-3.0-or-later
#include "answerjournal.h"
#include "answerqueue.h"
#include "formexam.h"
#include "paperfixtures.h"
#include "support/dialogscript.h"
#include "support/testdb.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;
using fixtures::OpenPaper;
using fixtures::QuestionRow;

namespace {

// Colours compared exactly with the form's. The first two are the background of a ticked button
// and of one that a click has switched off, the other two the base of a question's text box,
// normal and marked wrong.
const QColor kChosen(255, 117, 186);
const QColor kNotChosen(71, 166, 243);
const QColor kTextBox(187, 198, 192);
const QColor kWrong(255, 174, 136);

// Title and option texts stay at QuestionRow's defaults, and columnOfText() depends on those very
// texts.
QuestionRow ofType(int ntype, const QString& answer = u"A"_s)
{
    QuestionRow q;
    q.ntype = ntype;
    q.answer = answer;
    return q;
}

// A non-empty column stands for a blank at that position and holds its expected text, with
// alternatives separated by "|". An empty column means there is no blank there, so {a, {}, c, {}}
// makes blanks 1 and 3 only.
QuestionRow fillIn(const std::array<QString, 4>& columns, const QString& answer = {})
{
    QuestionRow q;
    q.ntype = 3;
    q.columns = columns;
    q.answer = answer;
    return q;
}

// The column letter of an option text of ofType(): 甲项 is A, 乙项 B, 丙项 C, 丁项 D.
QChar columnOfText(const QString& text)
{
    const QStringList texts{u"甲项"_s, u"乙项"_s, u"丙项"_s, u"丁项"_s};
    const qsizetype i = texts.indexOf(text);
    // The lookup compares the whole text, so the caller first cuts off the shown "A. ". An unknown
    // text gives "?", which matches no column letter and makes the comparison fail instead of
    // reading out of range.
    return i < 0 ? u'?' : u"ABCD"_s.at(i);
}

// Gives an invalid colour when the widget does not fill its own background. The tests can thus
// tell a button that was never coloured from one that was coloured kNotChosen.
QColor background(const QWidget* w)
{
    return w->autoFillBackground() ? w->palette().color(QPalette::Window) : QColor();
}

// Sends a real press and release to the middle of the button, so the toggle, its signals and the
// focus change run as they do for a user. Calling setChecked() would skip part of that.
void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

// Tests of the exam paper form against a real test database. A test stores questions through the
// fixtures, opens an OpenPaper, calls build(), then checks the controls of question(n), counted
// from 1 in the order shown, and the stored rows. Answers reach the database later through
// AnswerQueue, so stored values are awaited with QTRY_COMPARE, and the write log is read only once
// nothing is pending. Qt Test calls init() before each test and again before each data row, so no
// row sees the answers of another.
class tst_FormExam : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void numbersAndHeadingsOverAMixedSet();
    void emptyPaperShowsOnlyTheClosingLine();
    void storedLetterIsTheColumnOfTheShownText_data();
    void storedLetterIsTheColumnOfTheShownText();
    void multipleChoiceStoresTickedLettersInOrder();
    void trueFalseStoresTOrF();
    void restoredChoicesWriteNothing();
    void fillInRestoreWritesBack_data();
    void fillInRestoreWritesBack();
    void typingInABlankStoresAllBlanksTrimmed();
    void showAnswerMode_data();
    void showAnswerMode();
    void pictures_data();
    void pictures();
    void fiveLinesShowWithoutScrolling_data();
    void fiveLinesShowWithoutScrolling();
    void moreThanTwoHundredQuestions();
    void paperFreedWhileItsBuildWaits();
    void pageKeysAndWheelScroll();

private:
    // Removed from the disk when the test object is destroyed, which is after the last test has
    // run.
    QTemporaryDir m_journals;
    // Set anew by init(). Tests reach the classmate as m_sid + 1, so the two students have to be
    // added one right after the other.
    int m_sid = 0;
};

void tst_FormExam::initTestCase()
{
    TESTDB_SETUP(true);
    fixtures::startService();
    // The folder is set before init() asks for the first queue, so the journals of this run stay
    // in the temporary directory.
    client::AnswerJournal::setFolder(m_journals.path());
    testdb::connect();
    fixtures::installWriteLog();
}

void tst_FormExam::init()
{
    QVERIFY(fixtures::freshQueue()); // the answers of the test before have all been sent
    // The reset comes after the queue has been renewed. The other way round, a late answer of the
    // previous test could land in the fresh tables.
    testdb::connect();
    testdb::reset();
    // Cleared so that a test which expects an empty log or an exact count sees its own writes
    // only.
    fixtures::clearWriteLog();
    fixtures::addLab();
    m_sid = fixtures::addStudent();
    fixtures::addStudent(2); // a classmate whose rows the paper never shows
}

void tst_FormExam::numbersAndHeadingsOverAMixedSet()
{
    // Stored in another order than shown: by type, then Eorder.
    const int fill2 = fixtures::addQuestionFor(m_sid, 5, fillIn({u"a"_s, {}, {}, {}}));
    // The second argument is the Eorder. It ranks questions within a type only: this one with 900
    // is still shown before the multiple choice question with 7, and the ntype 4 question with 1
    // comes last.
    const int single2 = fixtures::addQuestionFor(m_sid, 900, ofType(0));
    const int other = fixtures::addQuestionFor(m_sid, 1, ofType(4));
    const int tf = fixtures::addQuestionFor(m_sid, 3, ofType(2, u"T"_s));
    const int multi = fixtures::addQuestionFor(m_sid, 7, ofType(1, u"AB"_s));
    const int single1 = fixtures::addQuestionFor(m_sid, 20, ofType(0));
    const int fill1 = fixtures::addQuestionFor(m_sid, 2, fillIn({u"a"_s, u"b"_s, {}, {}}));
    fixtures::addQuestionFor(m_sid + 1, 0, ofType(0)); // the classmate's

    OpenPaper paper(m_sid);
    paper.build();
    const QList<int> order{single1, single2, multi, tf, fill1, fill2, other};
    QCOMPARE(paper->questions().size(), size_t(order.size()));
    for (int n = 1; n <= order.size(); ++n) {
        const client::FormExam::QuestionControls& c = paper.question(n);
        QCOMPARE(c.eid, QString::number(order.at(n - 1)));
        if (n == 7) { // ntype 4: a number, no controls
            QVERIFY(!c.text && !c.group);
            continue;
        }
        QVERIFY2(c.text->toPlainText().startsWith(u"%1.题目"_s.arg(n)),
                 qPrintable(c.text->toPlainText()));
        // Text boxes are named by the question's eid, with P for true/false and S for the other
        // types. Buttons and blanks, checked below, carry the number shown instead: T4 is the
        // "true" button of question 4, cB5 the second blank of question 5.
        QCOMPARE(c.text->objectName(), (n == 4 ? u"P"_s : u"S"_s) + c.eid);
        QVERIFY(c.group->title().startsWith(QString::number(n)));
    }
    QCOMPARE(paper.question(4).buttons[0]->objectName(), u"T4"_s);
    QCOMPARE(paper.question(4).buttons[1]->objectName(), u"F4"_s);
    QCOMPARE(paper.question(5).blanks[1]->objectName(), u"cB5"_s);

    // One heading per type, above its first question only.
    const QList<QLabel*> labels = paper->PanelPaper->findChildren<QLabel*>();
    // Each heading is noted as text@y, so one comparison covers wording, position and number of
    // headings.
    QStringList headings;
    for (const QLabel* l : labels) {
        if (l->objectName().startsWith(u"LabelHeading"_s))
            headings.append(u"%1@%2"_s.arg(l->text()).arg(l->y()));
    }
    // findChildren() does not return labels by their position, so they are sorted by the part
    // after "@". It is compared as a number, because as text "1000" would come before "950".
    std::sort(headings.begin(), headings.end(), [](const QString& a, const QString& b) {
        return a.section(u'@', 1).toInt() < b.section(u'@', 1).toInt();
    });
    QCOMPARE(headings, (QStringList{u"单项选择题,请在右边输入正确答案@100"_s,
                                    u"不定项选择题,请在右边输入正确答案@480"_s,
                                    u"判断题,请在右边选择答案@730"_s, u"填空题目@950"_s}));
    QCOMPARE(paper.question(2).text->geometry(), QRect(50, 300, 600, 120));
    QCOMPARE(paper.question(4).group->geometry(), QRect(660, 760, 90, 60));
    QCOMPARE(paper.question(6).group->geometry(), QRect(50, 1450, 700, 70));
    const QLabel* closing = paper->PanelPaper->findChild<QLabel*>(u"LabelEnd"_s);
    QVERIFY(closing);
    QCOMPARE(closing->geometry(), QRect(50, 1600, 600, 50));
    QVERIFY(closing->text().startsWith(u"试卷到此结束，请认真复查，等待老师收卷"_s));
    QCOMPARE(paper->windowTitle(), u"理论考试"_s);
    // The scrolling area reaches below the closing line.
    QVERIFY(paper->PanelPaper->height() >= closing->geometry().bottom());
    // Waiting first gives the empty log its meaning: a write still in the queue would not be in
    // the log yet. Building a paper without stored answers must write nothing.
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0); // every write has run
    QCOMPARE(fixtures::writeLog(), QStringList());
}

void tst_FormExam::emptyPaperShowsOnlyTheClosingLine()
{
    // The table is not empty, but its one row belongs to the classmate, so this also checks that
    // the paper is filtered by student.
    fixtures::addQuestionFor(m_sid + 1, 0, ofType(0));
    OpenPaper paper(m_sid);
    paper.build();
    QVERIFY(paper->questions().empty());
    const QLabel* closing = paper->PanelPaper->findChild<QLabel*>(u"LabelEnd"_s);
    QVERIFY(closing);
    QCOMPARE(closing->geometry(), QRect(50, 150, 600, 50));
    QCOMPARE(paper->PanelPaper->findChildren<QTextEdit*>().size(), 0);
}

void tst_FormExam::storedLetterIsTheColumnOfTheShownText_data()
{
    QTest::addColumn<int>("ntype");
    QTest::newRow("single choice") << 0;
    QTest::newRow("multiple choice") << 1;
}

// Each build shuffles the option texts, while the letters A to D on lines and buttons stay in
// place. What gets stored is the column the text came from: if the first line reads "A. 丙项",
// letters[0] is C and a click on the button labelled A must store C.
void tst_FormExam::storedLetterIsTheColumnOfTheShownText()
{
    QFETCH(int, ntype);
    const int eid = fixtures::addQuestionFor(m_sid, 1, ofType(ntype));
    OpenPaper paper(m_sid);
    // Collects the column orders seen, for example "CADB". With fair draws all twelve would agree
    // with a chance of (1/24)^11, so the check at the end does not fail by bad luck.
    QSet<QString> orders;
    for (int build = 0; build < 12; ++build) {
        paper.build();
        const client::FormExam::QuestionControls& c = paper.question(1);
        const QStringList lines = c.text->toPlainText().split(u'\n');
        // The title and four options, one line each. This holds because the default title has no
        // line break.
        QCOMPARE(lines.size(), 5);
        QString order;
        for (int k = 0; k < 4; ++k) {
            const QString shown = u"ABCD"_s.at(k);
            QCOMPARE(c.buttons[k]->text(), shown);
            QVERIFY(lines.at(k + 1).startsWith(shown + u". "_s));
            // Cuts off the three characters of "A. " to leave the bare option text.
            const QChar column = columnOfText(lines.at(k + 1).mid(3));
            QCOMPARE(c.letters[k], column);
            // The object name holds the source column, not the letter shown, followed by the
            // question number.
            QCOMPARE(c.buttons[k]->objectName(), u"c%1%2"_s.arg(column).arg(1));
            order.append(column);
        }
        orders.insert(order);
        // The option shown at a position that moves with every build.
        const int k = build % 4;
        if (ntype == 1 && c.buttons[k]->isChecked())
            click(c.buttons[k]); // untick what the previous build restored
        click(c.buttons[k]);
        QTRY_COMPARE(fixtures::answers(eid).first(), QString(c.letters[k]));
        // A second click clears a tick box, but not a radio button. Waiting for the empty answer
        // lets the next build start with nothing ticked; otherwise a click at another position
        // would store two letters and the one-letter comparison would fail.
        if (ntype == 1) {
            click(c.buttons[k]);
            QTRY_COMPARE(fixtures::answers(eid).first(), QString());
        }
    }
    // Twelve draws from 24 orders all alike would be a broken generator.
    QVERIFY2(orders.size() > 1, qPrintable(orders.values().join(u' ')));
}

void tst_FormExam::multipleChoiceStoresTickedLettersInOrder()
{
    const int eid = fixtures::addQuestionFor(m_sid, 1, ofType(1, u"ACD"_s));
    OpenPaper paper(m_sid);
    paper.build();
    const client::FormExam::QuestionControls& c = paper.question(1);
    // Finds a button by its source column. The options are shuffled, so the button labelled C may
    // well stand for another column.
    auto box = [&c](QChar letter) {
        for (int k = 0; k < 4; ++k) {
            if (c.letters[k] == letter)
                return c.buttons[k];
        }
        // The cast gives both return statements the same type, which the deduced return type of
        // the lambda requires.
        return static_cast<QAbstractButton*>(nullptr);
    };
    // Pairs of the letter clicked and the answer expected after it. The letters are stored in
    // alphabetical order whatever the order of clicks: C and then A gives "AC". Unticking the last
    // box stores an empty string, not NULL, which answers() would show as "<null>".
    const QList<std::pair<QChar, QString>> steps{{u'C', u"C"_s},   {u'A', u"AC"_s},
                                                 {u'D', u"ACD"_s}, {u'C', u"AD"_s},
                                                 {u'A', u"D"_s},   {u'D', QString()}};
    for (const auto& [letter, stored] : steps) {
        click(box(letter));
        QTRY_COMPARE(fixtures::answers(eid).first(), stored);
        // An unticked box turns to kNotChosen and does not go back to having no background.
        QCOMPARE(background(box(letter)), box(letter)->isChecked() ? kChosen : kNotChosen);
    }
    // The click moves the focus to the question's text.
    QCOMPARE(paper->focusWidget(), c.text);
}

void tst_FormExam::trueFalseStoresTOrF()
{
    const int eid = fixtures::addQuestionFor(m_sid, 1, ofType(2, u"T"_s));
    OpenPaper paper(m_sid);
    paper.build();
    const client::FormExam::QuestionControls& c = paper.question(1);
    QCOMPARE(c.buttons[0]->text(), u"正确"_s);
    QCOMPARE(c.buttons[1]->text(), u"错误"_s);
    click(c.buttons[1]);
    // Waiting for F before the next click keeps the two answers apart. If both were queued
    // together, the newer could replace the older and the log would lack the first entry.
    QTRY_COMPARE(fixtures::answers(eid).first(), u"F"_s);
    QCOMPARE(background(c.buttons[1]), kChosen);
    QCOMPARE(background(c.buttons[0]), kNotChosen);
    click(c.buttons[0]);
    QTRY_COMPARE(fixtures::answers(eid).first(), u"T"_s);
    QCOMPARE(background(c.buttons[0]), kChosen);
    QCOMPARE(background(c.buttons[1]), kNotChosen);
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0); // every write has run
    // Log entries read eid:answer. Two clicks give two entries, so the button that is switched off
    // by choosing the other one causes no write of its own.
    QCOMPARE(fixtures::writeLog(), (QStringList{u"%1:F"_s.arg(eid), u"%1:T"_s.arg(eid)}));
}

// Restoring ticks the stored letters and colours their buttons without sending the answer again.
// The stored "DB" must therefore remain "DB" and not be rewritten in sorted order.
void tst_FormExam::restoredChoicesWriteNothing()
{
    const int single = fixtures::addQuestionFor(m_sid, 1, ofType(0), {u"C"_s, {}, {}, {}});
    const int multi = fixtures::addQuestionFor(m_sid, 1, ofType(1), {u"DB"_s, {}, {}, {}});
    const int tf = fixtures::addQuestionFor(m_sid, 1, ofType(2), {u"F"_s, {}, {}, {}});
    fixtures::addQuestionFor(m_sid, 2, ofType(0), {u"c"_s, {}, {}, {}}); // not a source letter
    OpenPaper paper(m_sid);
    paper.build();
    // Returns the ticked source letters of question n, or a marker word if a ticked button lacks
    // its colour or an unticked one has any. Either word fails the comparison and shows the reason
    // in its output.
    auto checked = [&paper](int n) {
        QString letters;
        const client::FormExam::QuestionControls& c = paper.question(n);
        for (int k = 0; k < 4; ++k) {
            // True/false questions leave later button slots null, hence the test before each use.
            if (c.buttons[k] && c.buttons[k]->isChecked()) {
                letters.append(c.letters[k]);
                if (background(c.buttons[k]) != kChosen)
                    return u"uncoloured"_s;
            } else if (c.buttons[k] && background(c.buttons[k]).isValid()) {
                return u"coloured"_s;
            }
        }
        // Sorted because the ticked buttons are met in shuffled order: B and D may come up as
        // "DB".
        std::sort(letters.begin(), letters.end());
        return letters;
    };
    QCOMPARE(checked(1), u"C"_s);
    // The single choice question with the lower-case "c", added last, is number 2 on the paper
    // because types come first. Its letter matches no option, so nothing is ticked.
    QCOMPARE(checked(2), QString());
    QCOMPARE(checked(3), u"BD"_s);
    QCOMPARE(checked(4), u"F"_s);
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0); // every write has run
    QCOMPARE(fixtures::writeLog(), QStringList());
    QTRY_COMPARE(fixtures::answers(single).first(), u"C"_s);
    QTRY_COMPARE(fixtures::answers(multi).first(), u"DB"_s);
    QTRY_COMPARE(fixtures::answers(tf).first(), u"F"_s);
}

void tst_FormExam::fillInRestoreWritesBack_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("stored"); // "<null>" for NULL
    QTest::addColumn<QStringList>("shown");  // blank texts, "-" for a blank not there
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("writes");

    // Restored blank by blank, one answer each time; only the last, all blanks in, goes to the
    // service (the earlier ones are replaced before they are on the disk).
    QTest::newRow("as stored") << QStringList{u"北京"_s, u"上海"_s, {}, {}}
                               << QStringList{u"北京"_s, u"上海"_s, u"<null>"_s, u"<null>"_s}
                               << QStringList{u"北京"_s, u"上海"_s, u"-"_s, u"-"_s}
                               << QStringList{u"北京"_s, u"上海"_s, u"<null>"_s, u"<null>"_s} << 1;
    // The box shows the text as stored, spaces included, while the written value is trimmed. NULL
    // in an existing blank becomes an empty string, and "x" in a column without a blank becomes
    // NULL.
    QTest::newRow("blanks trimmed, missing blank emptied, extra column nulled")
        << QStringList{u"北京"_s, u"上海"_s, {}, {}}
        << QStringList{u"  北京 "_s, u"<null>"_s, u"x"_s, u"<null>"_s}
        << QStringList{u"  北京 "_s, QString(), u"-"_s, u"-"_s}
        << QStringList{u"北京"_s, QString(), u"<null>"_s, u"<null>"_s} << 1;
    // Blanks 2 and 4 do not exist, so the stored "2" and "4" are not shown, and the write at
    // restoring turns them into NULL.
    QTest::newRow("a blank the question does not have is ignored")
        << QStringList{u"a"_s, {}, u"c"_s, {}} << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}
        << QStringList{u"1"_s, u"-"_s, u"3"_s, u"-"_s}
        << QStringList{u"1"_s, u"<null>"_s, u"3"_s, u"<null>"_s} << 1;
    // With four NULLs there is nothing to restore, so the columns must stay NULL and not turn into
    // empty strings.
    QTest::newRow("nothing stored, nothing written")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}
        << QStringList{u"<null>"_s, u"<null>"_s, u"<null>"_s, u"<null>"_s}
        << QStringList{QString(), QString(), QString(), QString()}
        << QStringList{u"<null>"_s, u"<null>"_s, u"<null>"_s, u"<null>"_s} << 0;
}

void tst_FormExam::fillInRestoreWritesBack()
{
    QFETCH(QStringList, columns);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, after);
    QFETCH(int, writes);
    fixtures::Stored values;
    // The marker becomes a null QVariant, which is bound as SQL NULL and so stays distinct from an
    // empty string.
    for (int i = 0; i < 4; ++i)
        values[i] = stored.at(i) == u"<null>" ? QVariant() : QVariant(stored.at(i));
    const int eid = fixtures::addQuestionFor(
        m_sid, 1, fillIn({columns.at(0), columns.at(1), columns.at(2), columns.at(3)}), values);
    OpenPaper paper(m_sid);
    paper.build();
    const client::FormExam::QuestionControls& c = paper.question(1);
    QStringList blanks;
    for (int i = 0; i < 4; ++i) {
        blanks.append(c.blanks[i] ? c.blanks[i]->text() : u"-"_s);
        // The position follows the column and not the count of blanks before it. With blanks 1 and
        // 3 only, the second one shown is still at x = 15 + 165 * 2 = 345.
        if (c.blanks[i])
            QCOMPARE(c.blanks[i]->geometry().topLeft(), QPoint(15 + 165 * i, 25));
    }
    QCOMPARE(blanks, shown);
    // Needed above all for the row that expects no write, which would pass too early if a write
    // were still waiting.
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0); // every write has run
    QCOMPARE(fixtures::answers(eid), after);
    QCOMPARE(fixtures::writeLog().size(), writes);
}

// A change in one blank sends the answers of the whole question, so 上海 must survive edits in the
// first blank. The spaces typed remain visible in the box and are removed only from the stored
// value.
void tst_FormExam::typingInABlankStoresAllBlanksTrimmed()
{
    const int eid = fixtures::addQuestionFor(m_sid, 1, fillIn({u"北京"_s, u"上海"_s, {}, {}}),
                                             {u"北京"_s, u"上海"_s, {}, {}});
    OpenPaper paper(m_sid);
    paper.build();
    QLineEdit* a = paper.question(1).blanks[0];
    a->selectAll();
    QTest::keyClicks(a, u"  tianjin "_s);
    QCOMPARE(a->text(), u"  tianjin "_s);
    QTRY_COMPARE(fixtures::answers(eid),
                 (QStringList{u"tianjin"_s, u"上海"_s, u"<null>"_s, u"<null>"_s}));
    // Selecting all and deleting leaves an existing blank empty. It is stored as an empty string,
    // while the columns without a blank stay NULL.
    QTest::keyClick(a, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(a, Qt::Key_Delete);
    QTRY_COMPARE(fixtures::answers(eid),
                 (QStringList{QString(), u"上海"_s, u"<null>"_s, u"<null>"_s}));
}

// Only the exact value "T" turns the mode on: neither case nor a trailing blank is forgiven.
void tst_FormExam::showAnswerMode_data()
{
    QTest::addColumn<QString>("showAnswer");
    QTest::addColumn<bool>("shows");
    QTest::newRow("T") << u"T"_s << true;
    QTest::newRow("lower-case t") << u"t"_s << false;
    QTest::newRow("F") << u"F"_s << false;
    QTest::newRow("T and a blank") << u"T "_s << false;
}

void tst_FormExam::showAnswerMode()
{
    QFETCH(QString, showAnswer);
    QFETCH(bool, shows);
    testdb::exec(u"update classroom set showAnswer=:s"_s, {{u"s"_s, showAnswer}});
    fixtures::addQuestionFor(m_sid, 1, ofType(0, u"B"_s), {u"B"_s, {}, {}, {}});
    fixtures::addQuestionFor(m_sid, 2, ofType(0, u"B"_s), {u"b"_s, {}, {}, {}});
    fixtures::addQuestionFor(m_sid, 1, ofType(1, u"ACD"_s), {u"AC"_s, {}, {}, {}});
    fixtures::addQuestionFor(m_sid, 1, ofType(2, u"T"_s), {u"T"_s, {}, {}, {}});
    fixtures::addQuestionFor(m_sid, 1, fillIn({u"北京|北京市"_s, u"上海"_s, {}, {}}, u"A"_s),
                             {u"北京"_s, u"上海"_s, {}, {}});
    OpenPaper paper(m_sid);
    QSet<QString> orders;
    // Several builds are needed to tell the modes apart. When answers are shown the options keep
    // the order ABCD every time; otherwise at least two different orders must turn up among the 24
    // drawn.
    for (int build = 0; build < 8; ++build) {
        paper.build();
        QCOMPARE(paper->showAnswerMode(), shows);
        for (const int n : {1, 2, 3}) {
            const client::FormExam::QuestionControls& c = paper.question(n);
            orders.insert(QString(c.letters.data(), 4));
        }
    }
    if (shows)
        QCOMPARE(orders, QSet<QString>{u"ABCD"_s});
    else
        QVERIFY(orders.size() > 1);

    // Only the first word is evaluated, by startsWith(); the rest tells the reader why. Question 2
    // has "b" stored for B, and question 3 has "AC" for ACD.
    const QStringList wrong{u"right"_s, u"wrong (case)"_s, u"wrong (part)"_s, u"right"_s,
                            u"wrong (alternatives in A)"_s};
    // The indent differs between types and is compared literally. A fill-in question lists its
    // blanks by number, so its last line belongs to the second blank.
    const QStringList lastLines{u"        本题答案B"_s, u"        本题答案B"_s,
                                u"       本题答案ACD"_s, u"      本题答案T"_s,
                                u"       2、 上海"_s};
    for (int n = 1; n <= 5; ++n) {
        const QTextEdit* text = paper.question(n).text;
        const QColor base = text->palette().color(QPalette::Base);
        const QString last = text->toPlainText().section(u'\n', -1);
        if (!shows) {
            // Outside the mode even the wrongly answered questions keep the normal colour, so the
            // paper gives nothing away.
            QCOMPARE(base, kTextBox);
            QVERIFY(!text->toPlainText().contains(u"本题答案"_s));
            continue;
        }
        QCOMPARE(last, lastLines.at(n - 1));
        QCOMPARE(base, wrong.at(n - 1).startsWith(u"wrong"_s) ? kWrong : kTextBox);
        // The choice texts have six lines now, which gives them their scroll bar.
        if (n <= 3)
            QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
}

void tst_FormExam::pictures_data()
{
    QTest::addColumn<int>("ntype");
    QTest::addColumn<bool>("readable");
    // For choice questions 130 is the 120 pixel height of the text box plus 10. The value is not
    // used for ntype 4 or for unreadable pictures, which have 0 here.
    QTest::addColumn<int>("pictureTop"); // from the text box's top
    QTest::newRow("single choice") << 0 << true << 130;
    QTest::newRow("multiple choice") << 1 << true << 130;
    QTest::newRow("true/false") << 2 << true << 80;
    QTest::newRow("type 4") << 4 << true << 0;
    QTest::newRow("not a JPEG") << 0 << false << 0;
    QTest::newRow("truncated JPEG") << 2 << false << 0;
}

void tst_FormExam::pictures()
{
    QFETCH(int, ntype);
    QFETCH(bool, readable);
    QFETCH(int, pictureTop);
    QuestionRow q = ofType(ntype);
    const QByteArray good = fixtures::jpeg(120, 90);
    // Two kinds of bad data: bytes that are no JPEG at all, and a real JPEG cut off after 300
    // bytes, whose start still looks right.
    q.pic = readable ? good : ntype == 0 ? QByteArray("GIF89a not a picture") : good.left(300);
    fixtures::addQuestionFor(m_sid, 1, ofType(ntype));
    // The picture question stands between two plain ones of the same type, so no heading falls in
    // between and the two distances can be compared further down.
    fixtures::addQuestionFor(m_sid, 2, q);
    fixtures::addQuestionFor(m_sid, 3, ofType(ntype));
    // The reply has to be prepared before build(), since the message box opens while the paper is
    // being built.
    DialogScript dialogs;
    if (!readable)
        dialogs.answer();
    OpenPaper paper(m_sid);
    paper.build();
    QCOMPARE(dialogs.unanswered(), 0);
    QCOMPARE(paper->questions().size(), size_t(3));
    const QLabel* picture = paper.question(2).picture;
    if (!readable) {
        QCOMPARE(dialogs.boxes().size(), 1);
        QCOMPARE(dialogs.boxes().first().text, u"图像读取错误"_s);
        QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Notice);
        QVERIFY(!picture);
        QVERIFY(paper->PanelPaper->findChildren<QLabel*>(u"Image2"_s).isEmpty());
    } else {
        QVERIFY(dialogs.boxes().isEmpty());
        QVERIFY(picture);
        QCOMPARE(picture->size(), QSize(120, 90));
        QCOMPARE(picture->pixmap().size(), QSize(120, 90));
        QCOMPARE(picture->x(), 50);
        // An ntype 4 question has no text box to measure from, so the position on the panel is
        // checked instead.
        if (ntype == 4)
            QCOMPARE(picture->y(), 80);
        else
            QCOMPARE(picture->y() - paper.question(2).text->y(), pictureTop);
    }
    // The distances below read the text boxes, which are null for this type.
    if (ntype == 4)
        return;
    // The next question moves down by the picture and 50 pixels, or not at all.
    const int step = paper.question(3).text->y() - paper.question(2).text->y();
    // The distance without a picture. Taking it from the same paper keeps the check independent of
    // the spacing of each type: the difference is 90 + 50 = 140 with the picture and 0 when it
    // could not be read.
    const int plain = paper.question(2).text->y() - paper.question(1).text->y();
    QCOMPARE(step - plain, readable ? 90 + 50 : 0);
}

void tst_FormExam::fiveLinesShowWithoutScrolling_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("ntype");
    QTest::addColumn<int>("titleChars");
    QTest::addColumn<bool>("scrolls");
    // A line of a box holds about 30 characters: a title of 40 takes two, one of 70 three.
    for (const QString& family : {u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s}) {
        const QByteArray face = family.toUtf8();
        QTest::newRow(face + ", single choice, five lines") << family << 0 << 20 << false;
        QTest::newRow(face + ", multiple choice, five lines") << family << 1 << 20 << false;
        QTest::newRow(face + ", six lines") << family << 0 << 40 << true;
        QTest::newRow(face + ", seven lines") << family << 1 << 70 << true;
    }
}

void tst_FormExam::fiveLinesShowWithoutScrolling()
{
    QFETCH(QString, family);
    QFETCH(int, ntype);
    QFETCH(int, titleChars);
    QFETCH(bool, scrolls);
    // Qt would silently substitute another font, whose line height and width would make the result
    // meaningless.
    if (!QFontDatabase::families().contains(family))
        QSKIP("font not installed");
    QuestionRow q = ofType(ntype);
    // Repeats a phrase of seven characters often enough and cuts it to length: for 20 it is 20 / 7
    // + 1 = 3 times, 21 characters, cut to 20.
    q.title = u"计算机基础知识"_s.repeated(titleChars / 7 + 1).left(titleChars);
    q.columns = {u"中央处理器与内存"_s, u"硬盘和光盘驱动器"_s, u"键盘鼠标和显示器"_s,
                 u"操作系统与应用软件"_s};
    fixtures::addQuestionFor(m_sid, 1, q);
    OpenPaper paper(m_sid);
    QFont font(family);
    // A size in pixels does not depend on the resolution of the screen. The font is set before
    // build(), so the text boxes are created under it.
    font.setPixelSize(19);
    paper->setFont(font);
    paper.build();
    QTextEdit* text = paper.question(1).text;
    QCOMPARE(text->size(), QSize(600, 120));
    // Lets pending layout and show events run, as the visibility of the scroll bar is settled only
    // then.
    QCoreApplication::processEvents();
    QCOMPARE(text->verticalScrollBar()->isVisible(), scrolls);
    if (scrolls)
        return;
    // The last block is option D: it lies wholly inside the box.
    const QTextBlock last = text->document()->lastBlock();
    QVERIFY(last.text().startsWith(u"D. "_s));
    // The block's rectangle is in document coordinates. Moving it up by the scroll value gives
    // viewport coordinates, which the next check needs.
    const QRectF shown = text->document()->documentLayout()->blockBoundingRect(last).translated(
        0, -text->verticalScrollBar()->value());
    QVERIFY2(QRectF(text->viewport()->rect()).contains(shown),
             qPrintable(u"%1 %2 %3 %4"_s.arg(shown.y())
                            .arg(shown.bottom())
                            .arg(text->viewport()->height())
                            .arg(text->font().family())));
}

void tst_FormExam::moreThanTwoHundredQuestions()
{
    QList<int> eids;
    {
        // One transaction for all 205 inserts. It is committed, and its scope left, before the
        // paper reads the rows.
        core::Transaction t;
        for (int i = 0; i < 205; ++i)
            eids.append(fixtures::addQuestionFor(m_sid, i, ofType(0)));
        t.commit();
    }
    OpenPaper paper(m_sid);
    paper.build();
    QCOMPARE(paper->questions().size(), size_t(205));
    // Both ends and both sides of the step from 200 to 201. Question n is eids.at(n - 1), since
    // the Eorder rises with each insert.
    for (const int n : {1, 200, 201, 205}) {
        QCOMPARE(paper.question(n).eid, QString::number(eids.at(n - 1)));
        QVERIFY(paper.question(n).text->toPlainText().startsWith(u"%1."_s.arg(n)));
        QCOMPARE(paper.question(n).group->title(), u"%1.单选2分"_s.arg(n));
    }
    // Clicks beyond the two hundredth question must reach their own row, so the last one and
    // number 201 are both tried.
    click(paper.question(205).buttons[2]);
    QTRY_COMPARE(fixtures::answers(eids.last()).first(), QString(paper.question(205).letters[2]));
    click(paper.question(201).buttons[1]);
    QTRY_COMPARE(fixtures::answers(eids.at(200)).first(), QString(paper.question(201).letters[1]));
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0); // every write has run
    QCOMPARE(fixtures::writeLog().size(), 2);
}

void tst_FormExam::paperFreedWhileItsBuildWaits()
{
    QuestionRow broken = ofType(0);
    broken.pic = QByteArray("not a picture");
    fixtures::addQuestionFor(m_sid, 1, broken);
    fixtures::addQuestionFor(m_sid, 2, ofType(0));
    OpenPaper paper(m_sid);
    // The main window destroys its child at once when it closes; here while the picture's
    // box is open.
    int boxes = 0;
    // The handler runs inside build() and destroys the form that is still building. After Ok is
    // returned, build() continues on a deleted object and must leave without touching its members.
    gui::Dialogs::setHandler([&paper, &boxes](const gui::Dialogs::Box&) {
        ++boxes;
        delete paper.get();
        return QMessageBox::Ok;
    });
    paper.build();
    // The handler holds references to local variables, so it must be gone before they are, or a
    // box in a later test would call into a dead stack frame.
    gui::Dialogs::setHandler({});
    QCOMPARE(boxes, 1);
    // The holder has to notice the deletion, otherwise it would delete the form a second time at
    // the end of the test.
    QVERIFY(!paper.get());
}

void tst_FormExam::pageKeysAndWheelScroll()
{
    {
        core::Transaction t;
        for (int i = 0; i < 30; ++i)
            fixtures::addQuestionFor(m_sid, i, ofType(0));
        t.commit();
    }
    OpenPaper paper(m_sid);
    paper.build();
    QScrollBar* bar = paper->ScrollBoxPaper->verticalScrollBar();
    // Enough room that none of the steps below is cut short by the end of the range.
    QVERIFY(bar->maximum() > 1000);
    QCOMPARE(bar->value(), 0);

    // The keys reach the paper from its own area and through controls that do not use them.
    paper->setFocus();
    QTest::keyClick(paper.get(), Qt::Key_PageDown);
    QCOMPARE(bar->value(), 50);
    // A radio button does not use Page Down, so the event passes up through its parents to the
    // paper.
    QTest::keyClick(paper.question(1).buttons[0], Qt::Key_PageDown);
    QCOMPARE(bar->value(), 100);
    QTest::keyClick(paper.get(), Qt::Key_PageUp);
    QCOMPARE(bar->value(), 50);

    // Builds a wheel event from an angle alone, with no pixel delta, as a plain mouse sends it.
    // One notch is 120, and a negative value scrolls down.
    auto wheel = [](QWidget* target, int delta) {
        const QPointF at = target->rect().center();
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    wheel(paper->ScrollBoxPaper->viewport(), -120); // one notch down
    // One notch moves 40 pixels: 50 + 40 = 90. The next event carries two notches and adds 80,
    // giving 170.
    QCOMPARE(bar->value(), 90);
    wheel(paper->ScrollBoxPaper->viewport(), -240);
    QCOMPARE(bar->value(), 170);
    wheel(paper->ScrollBoxPaper->viewport(), 60); // half a notch waits for the other half
    QCOMPARE(bar->value(), 170);
    // The second half completes a notch upwards, so the bar goes from 170 to 130. Had the first
    // half been dropped, it would stay at 170.
    wheel(paper->ScrollBoxPaper->viewport(), 60);
    QCOMPARE(bar->value(), 130);
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_FormExam)
#include "tst_formexam.moc"
