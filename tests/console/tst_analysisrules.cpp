// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/analysis.h"
#include "core/text.h"

#include <QTest>

using namespace admin::analysis;
using core::s;

namespace {

// Checks the counting and text rules behind the analysis with neither window nor database. Small
// helpers turn literals into questions and answers, the tests pass these to the functions in
// admin::analysis, and the results are compared with values worked out by hand. Table-like cases
// sit in a _data slot whose rows are run one by one by the slot of the same name. Each question
// built by the helper has qid 1, so a test that needs several in one set must number them itself;
// options not given are empty.
Question makeQuestion(const char* ntype, const char* answer, const QStringList& abcd = {},
                      const char* score = "2")
{
    Question q;
    q.qid = 1;
    q.ntype = s(ntype);
    q.answer = s(answer);
    q.a = abcd.value(0);
    q.b = abcd.value(1);
    q.c = abcd.value(2);
    q.d = abcd.value(3);
    q.score = s(score);
    return q;
}

// A blank left at its default is an empty string, which stands for "not answered".
Given given(const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    return {s(a), s(b), s(c), s(d)};
}

// Numbers the students from 1 and gives them all the same name; the counting tests look only at
// the answers.
QList<Answer> answers(const QList<Given>& all)
{
    QList<Answer> out;
    int n = 0;
    for (const Given& g : all)
        out.append({QString::number(++n), s("学生"), g});
    return out;
}

// right, total, A, B, C, D, no answer
using Expected = QList<int>;
// Puts the counts into the column order of Expected, so one comparison covers them all. Both
// orders must change together.
QList<int> flat(const Counts& c)
{
    return {c.right, c.total, c.a, c.b, c.c, c.d, c.none};
}

// For n = 12 this gives 词1 to 词12. 词1 is also the beginning of 词12, so the cases built on it need
// whole alternatives to be compared.
QStringList alternatives(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("词%1").arg(i);
    return out;
}

} // namespace

// Qt Test finds the data of a slot by its name plus _data, so the two must be renamed together.
class tst_AnalysisRules : public QObject
{
    Q_OBJECT
private slots:
    void counting_data();
    void counting();
    void rateShown_data();
    void rateShown();
    void questionTextLines_data();
    void questionTextLines();
    void detailLines();
    void optionBarsMarkTheKey();
    void discrimination();
    void discriminationNeedsTwoStudents();
    void discriminationShown_data();
    void discriminationShown();
    void histogramBins_data();
    void histogramBins();
    void taskResultText();
};

// In choice and true/false rows the letter counts tell how often each option was picked. In
// fill-in rows they and the "no answer" count stay 0, and the total is answers times blanks.
void tst_AnalysisRules::counting_data()
{
    QTest::addColumn<Question>("question");
    QTest::addColumn<QList<Given>>("given");
    QTest::addColumn<Expected>("expected");

    QTest::newRow("single: 2 of 4, one without answer")
        << makeQuestion("0", "A") << QList<Given>{given("A"), given("A"), given("B"), given("")}
        << Expected{2, 4, 2, 1, 0, 0, 1};
    // One answer ABD raises three letter counts but adds only one to the total and one to the
    // right answers.
    QTest::newRow("multiple: each letter once")
        << makeQuestion("1", "ABD") << QList<Given>{given("ABD")} << Expected{1, 1, 1, 1, 0, 1, 0};
    // Neither too few nor too many letters earn anything: only the full key is right. The letters
    // are counted all the same, giving A 2, B 2, C 1 and D 1.
    QTest::newRow("multiple: part of the key is wrong")
        << makeQuestion("1", "ABD") << QList<Given>{given("AB"), given("ABCD")}
        << Expected{0, 2, 2, 2, 1, 1, 0};
    QTest::newRow("true/false in the first two boxes")
        << makeQuestion("2", "T") << QList<Given>{given("T"), given("T"), given("F"), given("")}
        << Expected{2, 4, 2, 1, 0, 0, 1};
    // A small b is neither right, nor a vote for B, nor an open answer; it shows up in the total
    // alone.
    QTest::newRow("lower case counts nothing")
        << makeQuestion("0", "B") << QList<Given>{given("b")} << Expected{0, 1, 0, 0, 0, 0, 0};
    QTest::newRow("ntype with blanks around")
        << makeQuestion(" 0 ", "C") << QList<Given>{given("C")} << Expected{1, 1, 0, 0, 1, 0, 0};
    // An empty answer equals an empty key as text, yet it must not count as right.
    QTest::newRow("empty key, no answer: not right")
        << makeQuestion("0", "") << QList<Given>{given("")} << Expected{0, 1, 0, 0, 0, 0, 1};

    // The first blank accepts either of two texts, the second just one.
    const QStringList twoBlanks{s("北京|北京市"), s("上海")};
    QTest::newRow("fill-in in order")
        << makeQuestion("3", "", twoBlanks) << QList<Given>{given("北京市", "上海")}
        << Expected{2, 2, 0, 0, 0, 0, 0};
    // With an empty key the blanks are compared place by place, so two correct texts in swapped
    // places give 0 of 2.
    QTest::newRow("fill-in in order, reversed")
        << makeQuestion("3", "", twoBlanks) << QList<Given>{given("上海", "北京")}
        << Expected{0, 2, 0, 0, 0, 0, 0};
    QTest::newRow("fill-in any order, reversed")
        << makeQuestion("3", "A", twoBlanks) << QList<Given>{given("上海", "北京市")}
        << Expected{2, 2, 0, 0, 0, 0, 0};
    // Three answers times three blanks make 9. The right ones are 2 (丁 is wrong), 0 for the empty
    // answer and 2 (middle blank open), together 4.
    QTest::newRow("fill-in: total is answers times blanks")
        << makeQuestion("3", "", {s("甲"), s("乙"), s("丙")})
        << QList<Given>{given("甲", "乙", "丁"), given(""), given("甲", "", "丙")}
        << Expected{4, 9, 0, 0, 0, 0, 0};
    // One answer fills one blank, however many blanks accept it.
    QTest::newRow("any order: one answer, two blanks")
        << makeQuestion("3", "A", {s("水"), s("水")}) << QList<Given>{given("水")}
        << Expected{1, 2, 0, 0, 0, 0, 0};
    // A blank counts once, however often its list names the answer.
    QTest::newRow("in order: alternative named twice")
        << makeQuestion("3", "", {s("水|水")}) << QList<Given>{given("水")}
        << Expected{1, 1, 0, 0, 0, 0, 0};
    // The empty alternative ends the list, so 乙 behind it is not accepted.
    QTest::newRow("alternative after an empty one")
        << makeQuestion("3", "", {s("甲||乙")}) << QList<Given>{given("乙")}
        << Expected{0, 1, 0, 0, 0, 0, 0};
    // The list has no short limit: 词12 is found, 词1 as well, and 词13 is not, which gives 2 of 3.
    QTest::newRow("twelfth alternative") << makeQuestion("3", "", {alternatives(12).join(u'|')})
                                         << QList<Given>{given("词12"), given("词1"), given("词13")}
                                         << Expected{2, 3, 0, 0, 0, 0, 0};
    // The texts are swapped: 乙 belongs to the second blank and 词11 to the long list of the first.
    // The key "A" makes both right.
    QTest::newRow("twelfth alternative, any order")
        << makeQuestion("3", "A", {alternatives(12).join(u'|'), s("乙")})
        << QList<Given>{given("乙", "词11")} << Expected{2, 2, 0, 0, 0, 0, 0};
    QTest::newRow("twelve alternatives, none named")
        << makeQuestion("3", "", {alternatives(12).join(u'|'), s("乙")})
        << QList<Given>{given("丙", "乙")} << Expected{1, 2, 0, 0, 0, 0, 0};
}

void tst_AnalysisRules::counting()
{
    QFETCH(Question, question);
    QFETCH(QList<Given>, given);
    QFETCH(Expected, expected);
    QCOMPARE(flat(countAnswers(question, answers(given))), expected);
}

// The rate is cut, not rounded: 3 of 7 is 42.86 and shows as 42.
void tst_AnalysisRules::rateShown_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("shown");
    QTest::newRow("half") << 2 << 4 << s("50  %");
    QTest::newRow("truncated") << 3 << 7 << s("42  %");
    QTest::newRow("all") << 5 << 5 << s("100  %");
    QTest::newRow("none right") << 0 << 3 << s("0  %");
    QTest::newRow("nothing counted") << 0 << 0 << QString();
}

void tst_AnalysisRules::rateShown()
{
    QFETCH(int, right);
    QFETCH(int, total);
    QFETCH(QString, shown);
    Counts c;
    c.right = right;
    c.total = total;
    QCOMPARE(rateText(c), shown);
    // A total of 0 yields no value at all, which keeps "nothing counted" apart from a true rate of
    // 0 %.
    QCOMPARE(ratePercent(right, total).has_value(), total > 0);
}

void tst_AnalysisRules::questionTextLines_data()
{
    QTest::addColumn<Question>("question");
    QTest::addColumn<QString>("text");
    Question choice = makeQuestion("1", "AB", {s("甲"), s("乙"), s("丙"), s("丁")});
    choice.title = s("哪些是?");
    QTest::newRow("choice") << choice
                            << s("题目: \n哪些是?\n\nA.甲\nB.乙\nC.丙\nD.丁\n\n\n本题答案：  AB\n\n"
                                 "双击查看详细学生答案：");
    Question tf = makeQuestion("2", "T");
    tf.title = s("对吗");
    QTest::newRow("true/false")
        << tf << s("题目: \n对吗\n\n\n\n\n\n本题答案：  T\n\n双击查看详细学生答案：");
    // For a fill-in the accepted texts are listed with their bars, one line for each of the four
    // blanks, and the key "A" is not printed.
    Question fill = makeQuestion("3", "A", {s("北京|北京市"), s("上海")});
    fill.title = s("两个城市");
    QTest::newRow("fill-in") << fill
                             << s("题目: \n两个城市\n\n\n\n\n\n本题答案  北京|北京市\n"
                                  "          上海\n          \n          \n双击查看详细学生答案：");
}

void tst_AnalysisRules::questionTextLines()
{
    QFETCH(Question, question);
    QFETCH(QString, text);
    QCOMPARE(admin::analysis::questionText(question), text);
}

void tst_AnalysisRules::detailLines()
{
    // Lines are joined without a line break at the end, and a student who left the question open
    // still gets a line, ending after the label.
    const QList<Answer> chosen{{s("3"), s("王浩然"), given("AB")},
                               {s("12"), s("李欣怡"), given("")}};
    QCOMPARE(admin::analysis::detailText(makeQuestion("1", "AB"), chosen),
             s("3王浩然 答案：   AB\n12李欣怡 答案：   "));
    const QList<Answer> filled{{s("3"), s("王浩然"), given("北京", "上海")}};
    QCOMPARE(admin::analysis::detailText(makeQuestion("3", "", {s("北京"), s("上海")}), filled),
             s("3王浩然\n答案      北京\n          上海\n          \n          "));
}

void tst_AnalysisRules::optionBarsMarkTheKey()
{
    Counts c;
    c.a = 3;
    c.b = 1;
    c.d = 2;
    c.none = 4;
    // With the key BD the bars of B and D are marked as right. The fifth bar holds the open
    // answers and is never marked here.
    QList<Bar> bars = admin::analysis::optionBars(makeQuestion("1", "BD"), c);
    QCOMPARE(bars.size(), 5);
    QStringList shown;
    for (const Bar& b : bars)
        shown << QStringLiteral("%1=%2%3").arg(b.label).arg(b.count).arg(
            b.right ? QStringLiteral("*") : QString());
    QCOMPARE(shown, (QStringList{s("A=3"), s("B=1*"), s("C=0"), s("D=2*"), s("未答=4")}));

    // True/false has just T, F and the open answers, so bar 1 is F and takes its count from the
    // second letter.
    bars = admin::analysis::optionBars(makeQuestion("2", "F"), c);
    QCOMPARE(bars.size(), 3);
    QCOMPARE(bars.at(1).label, s("F"));
    QVERIFY(bars.at(1).right && !bars.at(0).right);
    // A fill-in has no options to choose from, hence no bars.
    QVERIFY(admin::analysis::optionBars(makeQuestion("3", ""), c).isEmpty());
}

// Eight students, four questions: worked out by hand.
void tst_AnalysisRules::discrimination()
{
    // The highest sum is 5 points. The fill-in is worth 2 for two blanks, so each right blank
    // brings 1: the fourth student gets 1 for the first question and 1 for x.
    QList<Question> qs{makeQuestion("0", "A", {}, "1"), makeQuestion("0", "D", {}, "1"),
                       makeQuestion("3", "", {s("x"), s("y")}, "2"),
                       makeQuestion("2", "T", {}, "1")};
    // Answers refer to questions by qid, so the shared id set by the helper is replaced by 101 to
    // 104.
    for (int i = 0; i < qs.size(); ++i)
        qs[i].qid = 101 + i;
    const struct
    {
        const char *q1, *q2, *b1, *b2, *q4;
    } paper[] = {
        {"A", "D", "x", "y", "T"}, // 5 points
        {"A", "B", "x", "y", "F"}, // 3
        {"A", "C", "x", "y", "F"}, // 3
        {"A", "B", "x", "", "F"},  // 2
        {"B", "B", "x", "", "F"},  // 1
        {"A", "C", "", "", "F"},   // 1
        {"B", "C", "", "", "T"},   // 1
        {"B", "C", "", "", "T"},   // 1
    };
    QList<SetAnswer> all;
    // Stored in another order than the ranking, to show the ranking does not depend on it.
    for (int k = 7; k >= 0; --k) {
        const qint64 sid = k + 1;
        all.append({sid, 101, given(paper[k].q1)});
        all.append({sid, 102, given(paper[k].q2)});
        all.append({sid, 103, given(paper[k].b1, paper[k].b2)});
        all.append({sid, 104, given(paper[k].q4)});
    }
    all.append({99, 999, given("A")}); // a question of another set is no part of it

    const Overview o = overview(qs, all);
    // Student 99 answered nothing from this set and is not counted either.
    QCOMPARE(o.students, 8);
    // 0.27 times 8 is 2.16, which gives groups of 2.
    QCOMPARE(o.groupSize, 2); // 27 % of 8, rounded
    QStringList rows;
    // Discrimination is the right share of the upper group minus that of the lower. In the last
    // question it is 1 of 2 minus 2 of 2, or -0.50. Ties go by sid: of the four students with 1
    // point, 7 and 8 form the lower group although their answers come first in the list.
    for (const QuestionSummary& q : o.questions)
        rows << QStringLiteral("%1/%2 %3 %4 %5")
                    .arg(q.counts.right)
                    .arg(q.counts.total)
                    .arg(rateText(q.counts), discriminationText(q.discrimination),
                         attentionText(q));
    // Upper group: students 1 and 2; lower group: 7 and 8 (ties go by the order added).
    QCOMPARE(rows, (QStringList{s("5/8 62  % 1.00 "), s("1/8 12  % 0.50 正确率低于30%"),
                                s("8/16 50  % 1.00 "), s("3/8 37  % -0.50 区分度为负")}));
    // A rate of 62 % and a positive discrimination need no attention; the two below are flagged
    // for a rate under 30 % and for a negative discrimination.
    QVERIFY(!needsAttention(o.questions.at(0)));
    QVERIFY(needsAttention(o.questions.at(1)));
    QVERIFY(needsAttention(o.questions.at(3)));
}

void tst_AnalysisRules::discriminationNeedsTwoStudents()
{
    const QList<Question> qs{makeQuestion("0", "A")};
    // The same student answers twice: both rows count in the total, but one student cannot fill
    // two groups, so there is no discrimination value.
    const Overview one = overview(qs, {{1, 1, given("A")}, {1, 1, given("B")}});
    QCOMPARE(one.students, 1);
    QCOMPARE(one.questions.first().counts.total, 2);
    QVERIFY(!one.questions.first().discrimination);
    const Overview none = overview(qs, {});
    QCOMPARE(rateText(none.questions.first().counts), QString());
    QVERIFY(!needsAttention(none.questions.first()));
    QCOMPARE(discriminationText(none.questions.first().discrimination), QString());
}

void tst_AnalysisRules::discriminationShown_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 0.5 << s("0.50");
    QTest::newRow("third") << 1.0 / 3 << s("0.33");
    QTest::newRow("negative") << -2.0 / 3 << s("-0.67");
    // Rounding gives zero, and the minus sign must go with it, so that "-0.00" is never shown.
    QTest::newRow("tiny negative") << -0.001 << s("0.00");
}

void tst_AnalysisRules::discriminationShown()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(admin::analysis::discriminationText(value), text);
}

void tst_AnalysisRules::histogramBins_data()
{
    QTest::addColumn<QList<double>>("scores");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("lastLabel");
    // Ten bins of width 10, each including its lower edge: 10 falls into the second. The last one
    // also includes its upper edge, so 99 and 100 share it.
    QTest::newRow("up to 100") << QList<double>{0, 9.5, 10, 55, 99, 100}
                               << QList<int>{2, 1, 0, 0, 0, 1, 0, 0, 0, 2} << s("90~100");
    // A score above 100 stretches the range to the highest score. With 150 each bin is 15 wide, so
    // 14.9 is in the first and 15 in the second.
    QTest::newRow("above 100") << QList<double>{150, 14.9, 15}
                               << QList<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 1} << s("135~150");
    // Without scores the ten bins stay, all at 0, over the range up to 100.
    QTest::newRow("none") << QList<double>{} << QList<int>(10, 0) << s("90~100");
}

void tst_AnalysisRules::histogramBins()
{
    QFETCH(QList<double>, scores);
    QFETCH(QList<int>, counts);
    QFETCH(QString, lastLabel);
    const Histogram h = admin::analysis::histogram(scores);
    QCOMPARE(h.counts, counts);
    QCOMPARE(h.scores, int(scores.size()));
    QCOMPARE(h.labels.size(), 10);
    QCOMPARE(h.labels.last(), lastLabel);
}

void tst_AnalysisRules::taskResultText()
{
    const SheetTask task{7, s("把 A1 设为粗体")};
    // With no results the rate line is missing altogether.
    QCOMPARE(admin::analysis::taskText(task, {0, 0}),
             s("题目: \n把 A1 设为粗体\n\n正确人数: 0\n错误人数: 0"));
    // 3 of 7 is cut to 42 as in rateText, but here no blanks stand before the percent sign.
    QCOMPARE(admin::analysis::taskText(task, {3, 4}),
             s("题目: \n把 A1 设为粗体\n\n正确人数: 3\n错误人数: 4\n正确率: 42%"));
}

// Starts only a QCoreApplication, so the tests need no display; no widget may be created here.
QTEST_GUILESS_MAIN(tst_AnalysisRules)
#include "tst_analysisrules.moc"
