// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/picture.h"
#include "core/text.h"
#include "formanalyze.h"
#include "formanalyzecharts.h"
#include "formanalyzeparts.h"
#include "formanalyzesheets.h"
#include "formanalyzetheory.h"
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "formmain.h"
#include "support/dialogscript.h"
#include "support/testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using core::s;

namespace {

// Drives the analysis window through its widgets against a test database and checks what it shows.
// Tests insert questions, answers, sheet tasks and results with the helpers below, build their own
// FormMain, pick a class and a set through the chooser windows, then compare counters, memo texts,
// pictures and message boxes. The database is reset and the students are added again before each
// test, so rows never carry over. Choosers and other windows opened by a click are operated by a
// timer queued before that click. A DialogScript exists before the main window, and its list of
// boxes tells whether a message came up.
const QString kGrade = s("高一");
const QString kSet = s("基础");

// An invalid QVariant is bound as SQL NULL, so an empty text and a list entry past the end both
// end up as NULL instead of an empty string.
QVariant textOrNull(const QString& t)
{
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// Inserts a question and returns its qID. Type 0 is single choice, 1 multiple choice, 2 true/false
// and 3 fill-in. For a fill-in the four options hold the accepted texts of the blanks, with
// alternatives separated by a bar, and the answer "A" lets the blanks be filled in any order. A
// short abcd list is fine: value() gives an empty string past its end.
qint64 addQuestion(const QString& set, int ntype, const QString& title, const QStringList& abcd,
                   const QString& answer, int score = 2, const QByteArray& pic = {})
{
    // Without picture bytes the column is NULL, which keeps "no picture" apart from bytes that are
    // present but cannot be decoded; pictures() needs both cases.
    testdb::exec(QStringLiteral("insert into questions (qName, title, A, B, C, D, answer, score, "
                                "ntype, pic) values (:n, :t, :a, :b, :c, :d, :ans, :sc, :ty, :p)"),
                 {{QStringLiteral("n"), set},
                  {QStringLiteral("t"), title},
                  {QStringLiteral("a"), abcd.value(0)},
                  {QStringLiteral("b"), abcd.value(1)},
                  {QStringLiteral("c"), abcd.value(2)},
                  {QStringLiteral("d"), abcd.value(3)},
                  {QStringLiteral("ans"), answer},
                  {QStringLiteral("sc"), score},
                  {QStringLiteral("ty"), ntype},
                  {QStringLiteral("p"), pic.isEmpty() ? QVariant() : QVariant(pic)}});
    // The highest id is the row just inserted only while ids grow and nothing else writes to the
    // table in between.
    return testdb::select(QStringLiteral("select max(qID) as id from questions"))
        .first()
        .value(QStringLiteral("id"))
        .toLongLong();
}

// An answer row as the client leaves it: an unanswered blank stays NULL.
void addAnswer(qint64 sid, qint64 qid, const QStringList& given, const QString& exam = s("期中"))
{
    // The row is written even when `given` is empty. Such a student still counts in the total,
    // among the wrong answers and under "no answer", whereas a student without a row does not
    // appear at all.
    testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID, studentAnswer, "
                                "studentAnswer2, studentAnswer3, studentAnswer4) values (:e, 1, "
                                ":s, :q, :a1, :a2, :a3, :a4)"),
                 {{QStringLiteral("e"), exam},
                  {QStringLiteral("s"), sid},
                  {QStringLiteral("q"), qid},
                  {QStringLiteral("a1"), textOrNull(given.value(0))},
                  {QStringLiteral("a2"), textOrNull(given.value(1))},
                  {QStringLiteral("a3"), textOrNull(given.value(2))},
                  {QStringLiteral("a4"), textOrNull(given.value(3))}});
}

// Adds a task to a spreadsheet set and returns its id, read back in the same way as in
// addQuestion. That id is what addResult takes to tie results to the task.
qint64 addSheetTask(const QString& set, const QString& title)
{
    testdb::exec(QStringLiteral("insert into sheettask (qName, qtype, qtitle, score) values (:n, "
                                ":ty, :t, 5)"),
                 {{QStringLiteral("n"), set},
                  {QStringLiteral("ty"), s("格式")},
                  {QStringLiteral("t"), title}});
    return testdb::select(QStringLiteral("select max(qid) as id from sheettask"))
        .first()
        .value(QStringLiteral("id"))
        .toLongLong();
}

// Writes `times` identical rows, all for sid 1. The tab counts rows and not distinct students, so
// three calls' worth of right rows show as three right answers. The grade is fixed to kGrade; only
// the class varies.
void addResult(qint64 qid, const QString& cls, bool right, int times = 1)
{
    for (int i = 0; i < times; ++i)
        testdb::exec(QStringLiteral("insert into excelanswer (qid, grade, class, ExamName, sid, "
                                    "stuanswer) values (:q, :g, :c, :e, 1, :r)"),
                     {{QStringLiteral("q"), qid},
                      {QStringLiteral("g"), kGrade},
                      {QStringLiteral("c"), cls},
                      {QStringLiteral("e"), s("期中")},
                      {QStringLiteral("r"), right}});
}

// Presses `button`, and in the class window picks `cls` of grade 高一, or cancels for "".
void chooseClass(console::FormMain& w, QPushButton* button, const QString& cls)
{
    // The choice is queued before the click, since it has to be made while the click is still
    // being handled and the window is open. Once the event loop of that window runs, the timer
    // fires. `cls` is captured by value, so the callback holds its own copy.
    QTimer::singleShot(0, w.formChooseStudents, [&w, cls] {
        console::FormChooseStudents* f = w.formChooseStudents;
        if (cls.isEmpty()) {
            QTest::mouseClick(f->ButtonCancel, Qt::LeftButton);
            return;
        }
        // Columns 0 and 1 hold grade and class, and both must match. If no row does, the selection
        // stays as it was and the window is confirmed all the same, so a misspelt class shows up
        // only in the later checks.
        for (int r = 0; r < f->DBGrid1->rowCount(); ++r)
            if (f->DBGrid1->item(r, 0)->text() == kGrade && f->DBGrid1->item(r, 1)->text() == cls)
                f->DBGrid1->selectRow(r);
        QTest::mouseClick(f->Buttonok, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

void chooseSet(console::FormMain& w, const QString& set)
{
    // Queued ahead of the click for the same reason as in chooseClass. The radio button is set
    // before the combo box. The window is closed with ButtonCancel, yet the set picked in the box
    // is the one analysed afterwards. An unknown set name makes findText return -1, which leaves
    // the box without a selection.
    QTimer::singleShot(0, w.formChooseQuestion, [&w, set] {
        console::FormChooseQuestion* f = w.formChooseQuestion;
        f->Lilun->setChecked(true);
        f->ComboBoxLilun->setCurrentIndex(f->ComboBoxLilun->findText(set));
        QTest::mouseClick(f->ButtonCancel, Qt::LeftButton);
    });
    QTest::mouseClick(w.formanalyze->TabSheetTheory->BitBtnAddQuestion, Qt::LeftButton);
}

// 正确次数, 错误次数, 正确率, A, B, C, D, 没有作答
QStringList counters(const console::TheoryAnalysisPage* t)
{
    // The expected lists in the tests depend on this order. Displayed texts are compared, not
    // numbers, so the two blanks in "50  %" are part of the check.
    QStringList out;
    for (const QLineEdit* e : {t->EditRight, t->EditWorse, t->Editzhengquelv, t->EditA, t->EditB,
                               t->EditC, t->EditD, t->EditNull})
        out << e->text();
    return out;
}

// Makes real JPEG bytes of a known size, so that a test can recognise the decoded picture by its
// dimensions. Format_RGB32 carries no alpha channel, which JPEG could not store anyway.
QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return core::picture::encodeJpeg(image);
}

} // namespace

// Qt Test uses one object for all slots, so the members survive from test to test and init() has
// to fill them anew each time.
class tst_Analysis : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void perQuestionAnalysis();
    void noClassChangesNothing();
    void noRecordsKeepsTheCounters();
    void textAndPictureToggles();
    void pictures();
    void spreadsheetTab();
    void stateKeptBetweenShowings();
    void overviewOpensAQuestion();
    void mainWindowOpensTheAnalysis();

private:
    // Students 1 to 4 of 高一1班, one of 高一10班.
    QList<qint64> m_class;
    qint64 m_other = 0;
};

// Runs before every test. The reset has to precede the inserts, or it would remove them, and the
// list is cleared because it still holds the ids of the previous test.
void tst_Analysis::init()
{
    testdb::connect();
    testdb::reset();
    testdb::addClassroom(QStringLiteral("lab1"));
    m_class.clear();
    const char* const names[] = {"王浩然", "李欣怡", "张子轩", "陈雨桐"};
    // m_class[k] is the student with number k + 1. The answer lines print that number directly
    // before the name, as in "3张子轩".
    for (int n = 0; n < 4; ++n)
        m_class << testdb::addStudent(kGrade, s("1班"), n + 1, s(names[n]));
    m_other = testdb::addStudent(kGrade, s("10班"), 1, s("别班"));
}

// Steps through a single choice, a true/false and a fill-in question of one set and compares every
// figure with a count by hand from the arrays below.
void tst_Analysis::perQuestionAnalysis()
{
    const qint64 single =
        addQuestion(kSet, 0, s("单选题"), {s("甲"), s("乙"), s("丙"), s("丁")}, s("A"));
    const qint64 tf = addQuestion(kSet, 2, s("判断题"), {}, s("T"));
    const qint64 fill = addQuestion(kSet, 3, s("填空题"), {s("北京|北京市"), s("上海")}, s("A"));
    // Entry k of each array belongs to m_class[k]. An empty list is a student who left the
    // question open, not one who is missing.
    const QStringList singles[] = {{s("A")}, {}, {s("B")}, {s("A")}};
    const QStringList tfs[] = {{s("T")}, {s("F")}, {s("T")}, {}};
    // Student 2 gives the blanks in reverse and uses the alternative 北京; both count because the
    // key "A" allows any order. The sum is 5 right of 8, or 62.5 %, which is shown cut to 62.
    const QStringList fills[] = {{s("北京市"), s("上海")}, {s("上海"), s("北京")}, {s("北京")}, {}};
    for (int k = 0; k < 4; ++k) {
        addAnswer(m_class[k], single, singles[k]);
        addAnswer(m_class[k], tf, tfs[k]);
        addAnswer(m_class[k], fill, fills[k]);
    }
    addAnswer(m_other, single, {s("C")});           // another class: not counted
    addAnswer(m_class[1], tf, {s("T")}, s("期末")); // another exam of the class: counted

    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();
    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, s("1班"));
    QCOMPARE(f->analysedGrade(), kGrade);
    QCOMPARE(f->analysedClass(), s("1班"));
    chooseSet(w, kSet);
    QCOMPARE(f->windowTitle(), s("高一1班 基础  试题分析"));
    QCOMPARE(f->TabSheetTheory->questions().size(), 3);
    QCOMPARE(f->TabSheetTheory->currentQuestion(), 0);

    // The answers A, none, B, A give 2 right and 2 wrong, the open one being among the wrong,
    // hence 50 %. The 0 for C shows that the answer from 10班 was left out.
    QCOMPARE(counters(f->TabSheetTheory),
             (QStringList{s("2"), s("2"), s("50  %"), s("2"), s("1"), s("0"), s("0"), s("1")}));
    QCOMPARE(f->TabSheetTheory->MemoTitle->toPlainText(),
             s("题目: \n单选题\n\nA.甲\nB.乙\nC.丙\nD.丁\n\n\n"
               "本题答案：  A\n\n双击查看详细学生答案："));
    // Answers descending, no answer last; equal answers in the database's order.
    const QStringList lines = f->TabSheetTheory->MemoAnswer->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), s("3张子轩 答案：   B"));
    QCOMPARE(QSet<QString>(lines.begin() + 1, lines.begin() + 3),
             (QSet<QString>{s("1王浩然 答案：   A"), s("4陈雨桐 答案：   A")}));
    QCOMPARE(lines.at(3), s("2李欣怡 答案：   "));
    QVERIFY(f->TabSheetTheory->GroupBoxOptions->isVisible());
    QVERIFY(!f->TabSheetTheory->PanelTF->isVisible());
    // The first bar stands for option A: chosen twice, and marked as right because A is the key.
    QCOMPARE(f->TabSheetTheory->ChartOptions->bars().first().count, 2);
    QVERIFY(f->TabSheetTheory->ChartOptions->bars().first().right);

    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->Next, Qt::LeftButton);
    // Five rows count here: T, F, T and none from 期中, plus the T of student 2 from 期末. That makes
    // 3 right of 5, or 60 %. T goes into the box of A and F into the box of B.
    QCOMPARE(counters(f->TabSheetTheory),
             (QStringList{s("3"), s("2"), s("60  %"), s("3"), s("1"), s("0"), s("0"), s("1")}));
    QVERIFY(f->TabSheetTheory->PanelTF->isVisible());
    // findChildren returns the labels in child order, so the indexes below depend on the order in
    // which the labels were added to the panel.
    const QList<QLabel*> tfLabels = f->TabSheetTheory->PanelTF->findChildren<QLabel*>();
    QCOMPARE(tfLabels.size(), 2);
    QCOMPARE(tfLabels.at(0)->text(), s("选T人数"));
    QCOMPARE(tfLabels.at(1)->text(), s("选F人数"));

    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->Last, Qt::LeftButton);
    QCOMPARE(f->TabSheetTheory->currentQuestion(), 2);
    QVERIFY(!f->TabSheetTheory->GroupBoxOptions->isVisible());
    // 2 + 2 (any order) + 1 + 0 of 4 answers × 2 blanks; the option boxes stay 0.
    QCOMPARE(counters(f->TabSheetTheory),
             (QStringList{s("5"), s("3"), s("62  %"), s("0"), s("0"), s("0"), s("0"), s("0")}));
    // A fill-in prints four lines for each student, even though this question has only two blanks;
    // the last two are empty but still indented. Only the start is compared, which covers the
    // first student.
    QVERIFY(f->TabSheetTheory->MemoAnswer->toPlainText().startsWith(
        s("1王浩然\n答案      北京市\n          上海\n          \n          \n")));
    QVERIFY(!f->TabSheetTheory->DBNavigator1->Next->isEnabled());
    QCOMPARE(boxes.boxes().size(), 0);
}

// With a set but no class the navigator still moves, while memos and counters stay as they were.
// Both questions have an answer on record, so the empty memos come from the missing class and not
// from missing data.
void tst_Analysis::noClassChangesNothing()
{
    const qint64 q1 = addQuestion(kSet, 0, s("一"), {}, s("A"));
    const qint64 q2 = addQuestion(kSet, 0, s("二"), {}, s("B"));
    addAnswer(m_class[0], q1, {s("A")});
    addAnswer(m_class[0], q2, {s("B")});
    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();
    chooseSet(w, kSet);
    QCOMPARE(f->windowTitle(), s("考试分析"));
    QCOMPARE(f->TabSheetTheory->questions().size(), 2);
    // Taken after the set is chosen, so the loop compares with whatever the boxes show at that
    // point instead of assuming zeros.
    const QStringList before = counters(f->TabSheetTheory);
    // With two questions, Next, Prior and Last lead from index 0 to 1, back to 0 and to 1 again,
    // which is the index checked after the loop.
    for (QPushButton* b :
         {f->TabSheetTheory->DBNavigator1->Next, f->TabSheetTheory->DBNavigator1->Prior,
          f->TabSheetTheory->DBNavigator1->Last}) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(f->TabSheetTheory->MemoTitle->toPlainText(), QString());
        QCOMPARE(f->TabSheetTheory->MemoAnswer->toPlainText(), QString());
        QCOMPARE(counters(f->TabSheetTheory), before);
    }
    QCOMPARE(f->TabSheetTheory->currentQuestion(), 1);

    // Cancelling the class window clears a class chosen before.
    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, s("1班"));
    // An empty class name makes the helper press Cancel. The class picked one line earlier must be
    // gone afterwards, not kept as the last valid choice.
    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, QString());
    QCOMPARE(f->analysedGrade(), QString());
    QCOMPARE(f->analysedClass(), QString());
    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->First, Qt::LeftButton);
    QCOMPARE(f->TabSheetTheory->MemoTitle->toPlainText(), QString());
    QCOMPARE(boxes.boxes().size(), 0);
}

// Moves from a question the class has answered to one it has not. The new title appears together
// with an error box, but the analysis below it is not renewed.
void tst_Analysis::noRecordsKeepsTheCounters()
{
    const qint64 q1 = addQuestion(kSet, 0, s("有人答"), {}, s("A"));
    // This question carries a valid picture on purpose: the empty pixmap at the end then shows
    // that the picture was not loaded, not that there was none.
    const qint64 q2 = addQuestion(kSet, 1, s("无人答"), {}, s("AB"), 2, jpeg(8, 8));
    addAnswer(m_class[0], q1, {s("A")});
    addAnswer(m_other, q2, {s("AB")}); // only another class answered it
    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();
    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, s("1班"));
    chooseSet(w, kSet);
    const QStringList first = counters(f->TabSheetTheory);
    QCOMPARE(first.first(), s("1"));

    // The reply is arranged before the click, because the box opens while the click is being
    // handled.
    boxes.answer();
    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->Next, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, s("无考试记录"));
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    // The question is shown; the counters and the picture are those of the question before.
    QVERIFY(f->TabSheetTheory->MemoTitle->toPlainText().contains(s("无人答")));
    QCOMPARE(counters(f->TabSheetTheory), first);
    QVERIFY(f->TabSheetTheory->ImagePic->pixmap().isNull());
}

// Covers the mouse actions of the theory tab: a double-click swaps question text and student
// answers, a right-click on either opens the picture pane, a left-click in the pane closes it, and
// ButtonImg does both. The question has no picture, so the pane opens even when it has nothing to
// show.
void tst_Analysis::textAndPictureToggles()
{
    const qint64 q = addQuestion(kSet, 0, s("题"), {}, s("A"));
    addAnswer(m_class[0], q, {s("A")});
    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();
    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, s("1班"));
    chooseSet(w, kSet);
    QVERIFY(f->TabSheetTheory->MemoTitle->isVisible() &&
            !f->TabSheetTheory->MemoAnswer->isVisible());
    QVERIFY(!f->TabSheetTheory->ScrollBoxPic->isVisible());

    // The clicks go to the viewport, because a scroll area receives its mouse events there and not
    // on the outer widget.
    QTest::mouseDClick(f->TabSheetTheory->MemoTitle->viewport(), Qt::LeftButton);
    QVERIFY(f->TabSheetTheory->MemoAnswer->isVisible() &&
            !f->TabSheetTheory->MemoTitle->isVisible());
    QTest::mouseDClick(f->TabSheetTheory->MemoAnswer->viewport(), Qt::LeftButton);
    QVERIFY(f->TabSheetTheory->MemoTitle->isVisible() &&
            !f->TabSheetTheory->MemoAnswer->isVisible());

    QTest::mouseClick(f->TabSheetTheory->MemoTitle->viewport(), Qt::RightButton);
    QVERIFY(f->TabSheetTheory->ScrollBoxPic->isVisible());
    QTest::mouseClick(f->TabSheetTheory->ScrollBoxPic->viewport(), Qt::LeftButton);
    QVERIFY(!f->TabSheetTheory->ScrollBoxPic->isVisible());
    QTest::mouseClick(f->TabSheetTheory->ButtonImg, Qt::LeftButton);
    QVERIFY(f->TabSheetTheory->ScrollBoxPic->isVisible());
    QTest::mouseClick(f->TabSheetTheory->ButtonImg, Qt::LeftButton);
    QVERIFY(!f->TabSheetTheory->ScrollBoxPic->isVisible());
    // Brings the answers to the front first, so that the right-click on the second memo is tried
    // while that memo is visible.
    QTest::mouseDClick(f->TabSheetTheory->MemoTitle->viewport(), Qt::LeftButton);
    QTest::mouseClick(f->TabSheetTheory->MemoAnswer->viewport(), Qt::RightButton);
    QVERIFY(f->TabSheetTheory->ScrollBoxPic->isVisible());
    // Here the click lands on the picture label itself rather than on the area around it, and must
    // close the pane too.
    QTest::mouseClick(f->TabSheetTheory->ImagePic, Qt::LeftButton);
    QVERIFY(!f->TabSheetTheory->ScrollBoxPic->isVisible());
    QCOMPARE(boxes.boxes().size(), 0);
}

// Three questions that differ only in the picture column: a good JPEG, bytes that are no JPEG, and
// NULL. Each has an answer from the class, so the "no records" path does not interfere.
void tst_Analysis::pictures()
{
    const qint64 good = addQuestion(kSet, 0, s("有图"), {}, s("A"), 2, jpeg(30, 20));
    const qint64 bad = addQuestion(kSet, 0, s("坏图"), {}, s("A"), 2, QByteArray("not a jpeg"));
    const qint64 none = addQuestion(kSet, 0, s("无图"), {}, s("A"));
    for (const qint64 q : {good, bad, none})
        addAnswer(m_class[0], q, {s("A")});
    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();
    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, s("1班"));
    chooseSet(w, kSet);
    // Pixmap and label both have the size of the stored image, so it is shown at 30 by 20 without
    // scaling.
    QCOMPARE(f->TabSheetTheory->ImagePic->pixmap().size(), QSize(30, 20));
    QCOMPARE(f->TabSheetTheory->ImagePic->size(), QSize(30, 20));

    boxes.answer();
    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->Next, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, s("图像读取错误"));
    QCOMPARE(boxes.boxes().first().kind, gui::Dialogs::Kind::Notice);
    // The good picture of the question before has to disappear when the next one fails to load;
    // otherwise it would seem to belong to the wrong question.
    QVERIFY(f->TabSheetTheory->ImagePic->pixmap().isNull());
    QCOMPARE(f->TabSheetTheory->EditRight->text(), s("1")); // the rest of the analysis stands

    // Goes back to the good picture before jumping to the question without one, so that there is a
    // picture to clear. A missing picture raises no message: the box count stays at 1.
    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->First, Qt::LeftButton);
    QVERIFY(!f->TabSheetTheory->ImagePic->pixmap().isNull());
    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->Last, Qt::LeftButton);
    QVERIFY(f->TabSheetTheory->ImagePic->pixmap().isNull());
    QCOMPARE(boxes.boxes().size(), 1);
}

void tst_Analysis::spreadsheetTab()
{
    const qint64 t1 = addSheetTask(s("表格一"), s("设置粗体"));
    const qint64 t2 = addSheetTask(s("表格一"), s("插入图表"));
    addSheetTask(s("表格二"), s("求和"));
    // For 1班 the first task has 3 right and 4 wrong rows. 3 of 7 is 42.86 %, shown cut to 42%. The
    // rows of 10班 must not enter into this.
    addResult(t1, s("1班"), true, 3);
    addResult(t1, s("1班"), false, 4);
    addResult(t1, s("10班"), true, 5); // another class
    addResult(t2, s("10班"), false);
    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();
    // Three tasks but only two names: the list holds each set once.
    QCOMPARE(f->TabSheetExcel->ComboBoxExcel->count(), 2);
    QCOMPARE(f->TabSheetExcel->ComboBoxExcel->itemText(0), s("表格一"));

    chooseClass(w, f->TabSheetExcel->Button1, s("1班"));
    QCOMPARE(f->TabSheetExcel->EditGradeClass->text(), s("高一1班"));
    f->TabSheetExcel->ComboBoxExcel->setCurrentIndex(0);
    QCOMPARE(f->TabSheetExcel->currentTask(), 0);
    QCOMPARE(f->TabSheetExcel->Qexcelname->toPlainText(),
             s("题目: \n设置粗体\n\n正确人数: 3\n错误人数: 4\n正确率: 42%"));
    QTest::mouseClick(f->TabSheetExcel->DBNavigator2->Next, Qt::LeftButton);
    // The only result for this task is from 10班, so 1班 has none at all. The rate line is then left
    // out, instead of showing 0% or dividing by zero.
    QCOMPARE(f->TabSheetExcel->Qexcelname->toPlainText(),
             s("题目: \n插入图表\n\n正确人数: 0\n错误人数: 0"));

    // The class of the theory tab serves this tab too; its box keeps the earlier text.
    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, s("10班"));
    QCOMPARE(f->TabSheetExcel->EditGradeClass->text(), s("高一1班"));
    // Moving to a task counts again for the class chosen last. For 10班 that is 5 right and none
    // wrong, even though the class box still reads 高一1班.
    QTest::mouseClick(f->TabSheetExcel->DBNavigator2->First, Qt::LeftButton);
    QCOMPARE(f->TabSheetExcel->Qexcelname->toPlainText(),
             s("题目: \n设置粗体\n\n正确人数: 5\n错误人数: 0\n正确率: 100%"));

    // Typing the name: each change reads the set of that name.
    f->TabSheetExcel->ComboBoxExcel->setEditText(s("表格"));
    // 表格 is only the beginning of two set names. The lookup wants the whole name, so no task is
    // current and the index is -1.
    QCOMPARE(f->TabSheetExcel->currentTask(), -1);
    QCOMPARE(f->TabSheetExcel->Qexcelname->toPlainText(), s("试卷“表格”没有题目。"));
    f->TabSheetExcel->ComboBoxExcel->lineEdit()->insert(s("二")); // as an input method commits it
    QCOMPARE(f->TabSheetExcel->currentTask(), 0);
    QVERIFY(f->TabSheetExcel->Qexcelname->toPlainText().startsWith(s("题目: \n求和\n")));

    // "选择" cancelled: no class, and the box says so.
    chooseClass(w, f->TabSheetExcel->Button1, QString());
    QCOMPARE(f->TabSheetExcel->EditGradeClass->text(), QString());
    QCOMPARE(boxes.boxes().size(), 0);
}

// Hides and shows the window and expects class, set, position and texts to survive. Only the list
// of spreadsheet sets is refreshed.
void tst_Analysis::stateKeptBetweenShowings()
{
    const qint64 q1 = addQuestion(kSet, 0, s("一"), {}, s("A"));
    const qint64 q2 = addQuestion(kSet, 0, s("二"), {}, s("B"));
    addAnswer(m_class[0], q1, {s("A")});
    addAnswer(m_class[0], q2, {s("C")});
    addSheetTask(s("表格一"), s("设置粗体"));
    addSheetTask(s("表格一"), s("插入图表"));
    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();
    chooseClass(w, f->TabSheetExcel->Button1, s("1班"));
    chooseSet(w, kSet);
    // Both tabs are moved to their second entry, so that a position kept at 1 can be told from one
    // reset to 0.
    QTest::mouseClick(f->TabSheetTheory->DBNavigator1->Next, Qt::LeftButton);
    f->TabSheetExcel->ComboBoxExcel->setCurrentIndex(0);
    QTest::mouseClick(f->TabSheetExcel->DBNavigator2->Next, Qt::LeftButton);
    const QString title = f->windowTitle();
    const QString memo = f->TabSheetTheory->MemoTitle->toPlainText();
    const QString result = f->TabSheetExcel->Qexcelname->toPlainText();
    f->hide();

    // Inserted while the window is hidden, so it can appear in the list only if showing the window
    // reads the names again.
    addSheetTask(s("表格三"), s("排序"));
    f->show();
    QCOMPARE(f->analysedGrade(), kGrade);
    QCOMPARE(f->TabSheetTheory->analysedSet(), kSet);
    QCOMPARE(f->TabSheetTheory->currentQuestion(), 1);
    QCOMPARE(f->TabSheetExcel->currentTask(), 1);
    QCOMPARE(f->windowTitle(), title);
    QCOMPARE(f->TabSheetTheory->MemoTitle->toPlainText(), memo);
    QCOMPARE(f->TabSheetExcel->Qexcelname->toPlainText(), result);
    QCOMPARE(f->TabSheetExcel->EditGradeClass->text(), s("高一1班"));
    QCOMPARE(f->TabSheetExcel->ComboBoxExcel->currentText(), s("表格一"));
    QCOMPARE(f->TabSheetExcel->ComboBoxExcel->count(), 2); // the list alone is read again
    QCOMPARE(f->TabSheetExcel->ComboBoxExcel->itemText(1), s("表格三"));
    QCOMPARE(boxes.boxes().size(), 0);
}

void tst_Analysis::overviewOpensAQuestion()
{
    // Every question is worth 1 point. From the arrays below, student 1 (A, D) gets 2 points,
    // students 2 and 3 get 1 each, and student 4 (B, B) gets 0. That ranking decides the
    // discrimination column.
    const qint64 easy = addQuestion(kSet, 0, s("容易"), {}, s("A"), 1);
    const qint64 hard = addQuestion(kSet, 0, s("很难"), {}, s("D"), 1);
    addQuestion(kSet, 0, s("没人答"), {}, s("A"), 1);
    const char* const easyAnswers[] = {"A", "A", "A", "B"};
    const char* const hardAnswers[] = {"D", "B", "C", "B"};
    for (int k = 0; k < 4; ++k) {
        addAnswer(m_class[k], easy, {s(easyAnswers[k])});
        addAnswer(m_class[k], hard, {s(hardAnswers[k])});
    }
    // The only mark of the class is a theory score of 95. It falls into the last bin of the
    // histogram, which is why the last count is expected to be 1.
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, mLiLun, mEnglist) values (:s, "
                                ":e, :l, null)"),
                 {{QStringLiteral("s"), m_class[0]},
                  {QStringLiteral("e"), s("期中")},
                  {QStringLiteral("l"), 95}});
    DialogScript boxes;
    console::FormMain w;
    w.show();
    console::Formanalyze* f = w.formanalyze;
    f->show();

    // With neither class nor set chosen the overview is refused, and the stack stays on page 0
    // with the single question.
    boxes.answer();
    QTest::mouseClick(f->TabSheetTheory->ButtonOverview, Qt::LeftButton);
    QCOMPARE(boxes.boxes().last().kind, gui::Dialogs::Kind::Refusal);
    QCOMPARE(f->TabSheetTheory->StackTheory->currentIndex(), 0);

    chooseClass(w, f->TabSheetTheory->BitBtnAddstudents, s("1班"));
    chooseSet(w, kSet);
    QTest::mouseClick(f->TabSheetTheory->ButtonOverview, Qt::LeftButton);
    QCOMPARE(f->TabSheetTheory->StackTheory->currentIndex(), 1);
    QTableWidget* g = f->TabSheetTheory->StringGridOverview;
    QCOMPARE(g->rowCount(), 3);
    // Reads the cells by their position in the grid, so after sorting the same index gives another
    // question.
    auto row = [g](int r) {
        QStringList out;
        for (int c = 0; c < console::TheoryAnalysisPage::OverviewColumns; ++c)
            out << g->item(r, c)->text();
        return out;
    };
    // Four students: one in each group. Upper: student 1 (2 points); lower: student 4 (0).
    QCOMPARE(row(0),
             (QStringList{s("1"), s("单选"), s("容易"), s("3/4"), s("75%"), s("1.00"), QString()}));
    // Only student 1 got this one right: 1 of 4 is 25 %, below the limit of 30 that brings the
    // remark. The discrimination is still 1.00, since the upper student is right and the lower one
    // wrong.
    QCOMPARE(row(1), (QStringList{s("2"), s("单选"), s("很难"), s("1/4"), s("25%"), s("1.00"),
                                  s("正确率低于30%")}));
    // Without answers there is no rate and no discrimination. Both cells stay empty, and the
    // missing rate does not count as a low one.
    QCOMPARE(row(2), (QStringList{s("3"), s("单选"), s("没人答"), s("0/0"), QString(), QString(),
                                  QString()}));
    QCOMPARE(f->TabSheetTheory->ChartScores->histogram().scores,
             1); // the theory scores of the class
    QCOMPARE(f->TabSheetTheory->ChartScores->histogram().counts.last(), 1);
    // The mark row gives no score for component 0. A missing mark is left out of the histogram and
    // not counted as a zero.
    f->TabSheetTheory->ComboBoxComponent->setCurrentIndex(0);
    QCOMPARE(f->TabSheetTheory->ChartScores->histogram().scores, 0);

    // Sorted by rate, the hard question comes first; a double-click opens it.
    g->sortByColumn(console::TheoryAnalysisPage::ColRate, Qt::AscendingOrder);
    // The question without a rate sorts ahead of the 25 % one, which puts the hard question in row
    // 1.
    QCOMPARE(row(0).at(2), s("没人答"));
    QCOMPARE(row(1).at(2), s("很难"));
    // The signal is emitted directly, so no cell position has to be worked out for a mouse event.
    // The single right answer and the title then confirm that the hard question was opened.
    emit g->cellDoubleClicked(1, console::TheoryAnalysisPage::ColTitle);
    QCOMPARE(f->TabSheetTheory->StackTheory->currentIndex(), 0);
    QCOMPARE(f->TabSheetTheory->currentQuestion(), 1);
    QCOMPARE(f->TabSheetTheory->EditRight->text(), s("1"));
    QVERIFY(f->TabSheetTheory->MemoTitle->toPlainText().contains(s("很难")));
    // The one box is the refusal from the beginning; nothing after it raised a message.
    QCOMPARE(boxes.boxes().size(), 1);
}

void tst_Analysis::mainWindowOpensTheAnalysis()
{
    DialogScript boxes;
    console::FormMain w;
    w.show();
    bool shown = false;
    // The window is modal and the click below returns only after it has closed, so looking at it
    // and closing it are queued beforehand. The result is kept in `shown` and verified outside,
    // because QVERIFY in the lambda would leave only the lambda.
    QTimer::singleShot(0, w.formanalyze, [&] {
        shown = w.formanalyze->isVisible() && w.formanalyze->isModal();
        QTest::mouseClick(w.formanalyze->TabSheetTheory->ButtonClose, Qt::LeftButton);
    });
    QTest::mouseClick(w.BitBtnanalyze, Qt::LeftButton);
    // Also fails if the callback never ran, since `shown` starts as false.
    QVERIFY(shown);
    QVERIFY(!w.formanalyze->isVisible());
    QCOMPARE(w.formanalyze->windowTitle(), s("试题分析"));
    QCOMPARE(w.formanalyze->PageControl1->count(), 3);
    QCOMPARE(w.formanalyze->PageControl1->tabText(1), s("操作系统分析"));
}

// Creates a QApplication, which the widgets need. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Analysis)
#include "tst_analysis.moc"
