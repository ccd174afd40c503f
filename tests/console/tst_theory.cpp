// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/theory.h"
#include "core/text.h"

#include <QTest>

using admin::AnswerRow;
using namespace Qt::Literals::StringLiterals;

using core::s;

// Tests two plain functions, the grading of one answer and the splitting of a list of accepted
// answers, without a database or a window. Each data table feeds the test function of the same
// name, and the second table explains results in the first: empty pieces between bars are kept by
// the split, and matching stops at them.
class tst_Theory : public QObject
{
    Q_OBJECT
private slots:
    void grading_data();
    void grading();
    void splitAlternatives_data();
    void splitAlternatives();
};

void tst_Theory::grading_data()
{
    QTest::addColumn<QString>("ntype");
    // For the choice types this is the key. For type 3 it holds the mode instead: "A" accepts the
    // answers in any order, empty wants them in order.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("blanks"); // A, B, C, D
    // The score is text, as the row stores it, and may have a fraction; the points are whole
    // numbers.
    QTest::addColumn<QString>("score");
    QTest::addColumn<QStringList>("given"); // studentAnswer .. studentAnswer4
    QTest::addColumn<int>("points");

    const QStringList none{QString(), QString(), QString(), QString()};
    // Four texts: the blank columns A..D, or the student's four answers.
    auto four = [](const char* a, const char* b = "", const char* c = "", const char* d = "") {
        // The result has four entries even when fewer are given, so grading() can read positions 0
        // to 3 without a check.
        return QStringList{s(a), s(b), s(c), s(d)};
    };
    // Both names are the same helper; they only show in each row which side the texts belong to.
    const auto given = four;
    const auto blanks = four;

    // Single choice and true/false: exact, case-sensitive.
    QTest::newRow("single right") << u"0"_s << u"B"_s << none << u"2"_s << given("B") << 2;
    QTest::newRow("single lower case") << u"0"_s << u"B"_s << none << u"2"_s << given("b") << 0;
    // Blanks around the student's answer are not trimmed, whereas a later row shows that blanks
    // around the type are.
    QTest::newRow("single blank around") << u"0"_s << u"B"_s << none << u"2"_s << given("B ") << 0;
    QTest::newRow("true/false") << u"2"_s << u"T"_s << none << u"1"_s << given("T") << 1;
    QTest::newRow("fractional score rounds")
        << u"0"_s << u"C"_s << none << u"2.6"_s << given("C") << 3;
    // An empty answer never earns points, even against an empty key.
    QTest::newRow("empty key, no answer") << u"0"_s << u""_s << none << u"2"_s << given("") << 0;
    QTest::newRow("empty key, multiple") << u"1"_s << u""_s << none << u"4"_s << given("") << 0;

    // Multiple choice: all or a contiguous run for one point.
    QTest::newRow("multiple ABC all") << u"1"_s << u"ABC"_s << none << u"4"_s << given("ABC") << 4;
    // The part answer BC stands in ABC without a gap and earns one point, whatever the full score
    // is.
    QTest::newRow("multiple ABC run BC")
        << u"1"_s << u"ABC"_s << none << u"4"_s << given("BC") << 1;
    QTest::newRow("multiple ABC gap AC")
        << u"1"_s << u"ABC"_s << none << u"4"_s << given("AC") << 0;
    QTest::newRow("multiple ABC nothing") << u"1"_s << u"ABC"_s << none << u"4"_s << given("") << 0;
    QTest::newRow("multiple ABD run AB")
        << u"1"_s << u"ABD"_s << none << u"3"_s << given("AB") << 1;
    // A single right letter is the shortest run and earns the point too.
    QTest::newRow("multiple ABD run D") << u"1"_s << u"ABD"_s << none << u"3"_s << given("D") << 1;
    // Both letters are right, but AD does not occur as one piece in ABD.
    QTest::newRow("multiple ABD gap AD")
        << u"1"_s << u"ABD"_s << none << u"3"_s << given("AD") << 0;
    // The run is looked for in the key, so an answer longer than the key earns nothing.
    QTest::newRow("multiple ABD too many")
        << u"1"_s << u"ABD"_s << none << u"3"_s << given("ABCD") << 0;
    QTest::newRow("multiple type with blanks")
        << u" 1 "_s << u"ABC"_s << none << u"4"_s << given("AB") << 1;
    // The point for a run must not exceed the score, so a question worth 0 gives 0.
    QTest::newRow("multiple worth nothing")
        << u"1"_s << u"AB"_s << none << u"0"_s << given("A") << 0;
    QTest::newRow("unknown type") << u"5"_s << u"A"_s << none << u"4"_s << given("A") << 0;

    // Fill-in, in order.
    const QStringList capitals = blanks("北京|北京市", "上海");
    // Two filled columns are two blanks worth 10 / 2 = 5 each, and any alternative between the
    // bars is accepted.
    QTest::newRow("fill in order")
        << u"3"_s << u""_s << capitals << u"10"_s << given("北京市", "上海") << 10;
    QTest::newRow("fill swapped in order")
        << u"3"_s << u""_s << capitals << u"10"_s << given("上海", "北京") << 0;
    QTest::newRow("fill one of two")
        << u"3"_s << u""_s << capitals << u"10"_s << given("北京", "") << 5;
    // Each blank is worth 10 / 3 = 3 in whole numbers, so three right answers give 9 and not 10.
    QTest::newRow("fill remainder dropped")
        << u"3"_s << u""_s << blanks("a", "b", "c") << u"10"_s << given("a", "b", "c") << 9;
    // Each blank is worth 8 / 4 = 2, and three of the four are right.
    QTest::newRow("fill four blanks") << u"3"_s << u""_s << blanks("a", "b", "c", "d") << u"8"_s
                                      << given("a", "b", "x", "d") << 6;
    // A list that names the same answer twice pays once.
    QTest::newRow("fill repeated alternative")
        << u"3"_s << u""_s << blanks("北京|北京", "上海") << u"10"_s << given("北京", "") << 5;
    // A gap among the blank columns: one blank by count, but never more than the score.
    QTest::newRow("fill gap in columns")
        << u"3"_s << u""_s << blanks("a", "", "c") << u"10"_s << given("a", "", "c") << 10;
    QTest::newRow("fill empty list, empty answer")
        << u"3"_s << u""_s << none << u"6"_s << given("") << 0;
    // The split gives an empty first slot, where matching stops, so the "a" behind it is never
    // compared.
    QTest::newRow("fill leading bar")
        << u"3"_s << u""_s << blanks("|a") << u"4"_s << given("a") << 0;
    // The slots are "a", empty and "b"; the empty one ends the comparison before "b".
    QTest::newRow("fill double bar stops")
        << u"3"_s << u""_s << blanks("a||b") << u"4"_s << given("b") << 0;

    // Fill-in, any order ("A").
    QTest::newRow("any order swapped")
        << u"3"_s << u"A"_s << capitals << u"10"_s << given("上海", "北京") << 10;
    // The third answer field counts although there are only two blanks, so a right answer may
    // stand in any field.
    QTest::newRow("any order answer in blank 3")
        << u"3"_s << u"A"_s << capitals << u"10"_s << given("", "", "上海") << 5;
    // One answer fills one blank, even when two lists accept it.
    QTest::newRow("any order shared word once")
        << u"3"_s << u"A"_s << blanks("中国", "中国|中华") << u"10"_s << given("中国", "") << 5;
    QTest::newRow("any order shared word twice") << u"3"_s << u"A"_s << blanks("中国", "中国|中华")
                                                 << u"10"_s << given("中国", "中华") << 10;
    // Matching, not first come: x must go to the second blank for both to count.
    QTest::newRow("any order best matching")
        << u"3"_s << u"A"_s << blanks("x|y", "x") << u"10"_s << given("x", "y") << 10;
    // Two equal answers can fill two blanks, because each of them is used for one blank only.
    QTest::newRow("any order same answer twice")
        << u"3"_s << u"A"_s << blanks("x", "x") << u"10"_s << given("x", "x") << 10;
    // Only a capital A switches the order off. With "a" the answers are compared in order, and
    // both are in the wrong place.
    QTest::newRow("any order lower-case mode letter")
        << u"3"_s << u"a"_s << capitals << u"10"_s << given("上海", "北京") << 0;
}

void tst_Theory::grading()
{
    QFETCH(QString, ntype);
    QFETCH(QString, answer);
    QFETCH(QStringList, blanks);
    QFETCH(QString, score);
    QFETCH(QStringList, given);
    QFETCH(int, points);
    AnswerRow row;
    row.ntype = ntype;
    row.answer = answer;
    row.a = blanks.at(0);
    row.b = blanks.at(1);
    row.c = blanks.at(2);
    row.d = blanks.at(3);
    row.score = score;
    // The four answers go in by position, which matters whenever a question is graded in order.
    for (int i = 0; i < 4; ++i)
        row.studentAnswers[size_t(i)] = given.at(i);
    QCOMPARE(admin::gradeAnswer(row), points);
}

void tst_Theory::splitAlternatives_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("filled"); // the slots up to the last non-empty one
    QTest::newRow("one") << u"北京"_s << QStringList{u"北京"_s};
    QTest::newRow("two") << u"北京|北京市"_s << QStringList{u"北京"_s, u"北京市"_s};
    QTest::newRow("double bar") << u"a||b"_s << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("leading bar") << u"|a"_s << QStringList{u""_s, u"a"_s};
    QTest::newRow("trailing bar") << u"a|"_s << QStringList{u"a"_s};
    // There are ten slots; the eleventh piece is dropped and not joined to the tenth.
    QTest::newRow("eleven pieces keep ten")
        << u"1|2|3|4|5|6|7|8|9|10|11"_s << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s,
                                                       u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s};
}

void tst_Theory::splitAlternatives()
{
    QFETCH(QString, text);
    QFETCH(QStringList, filled);
    const admin::Alternatives got = admin::SplitAlternatives(text);
    QStringList out(got.begin(), got.end());
    // Removes the unused slots at the end, so the table need not list them. Empty slots at the
    // front or in the middle stay, because they decide where matching stops.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    QCOMPARE(out, filled);
}

// No widgets are used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_Theory)
#include "tst_theory.moc"
