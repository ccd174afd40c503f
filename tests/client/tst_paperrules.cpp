// SPDX-License-Identifier: GPL-3.0-or-later
#include "paperrules.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using client::paper::Type;

// Lets the type be used as a data column and be fetched with QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(client::paper::Type)

namespace {

// Gives a question with all four columns filled, so a test changes just the fields it is about.
// The stored answer goes into the first slot, which serves as the answer of a choice or true/false
// question and as blank 1 of a fill-in.
client::paper::Question question(Type type, const QString& answer, const QString& stored)
{
    client::paper::Question q;
    q.eid = u"17"_s;
    q.type = type;
    q.title = u"题目"_s;
    q.columns = {u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s};
    q.answer = answer;
    q.score = u"2"_s;
    q.stored[0] = stored;
    return q;
}

// Writes a rectangle as "x,y widthxheight", for example "50,100 600x50", so that the layout table
// can hold plain strings and a failure prints readable numbers.
QString rect(const QRect& r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class tst_PaperRules : public QObject
{
    Q_OBJECT
private slots:
    void typeIsTheTrimmedCode_data();
    void typeIsTheTrimmedCode();
    void optionOrdersAreEveryOrderCBeforeB();
    void pickedOrdersAreNearlyUniform();
    void showAnswerModeKeepsTheColumns();
    void multipleAnswerIsSortedAndUnique_data();
    void multipleAnswerIsSortedAndUnique();
    void fillInValuesTrimAndNullMissingBlanks_data();
    void fillInValuesTrimAndNullMissingBlanks();
    void blanksFollowTheFilledColumns();
    void choiceTextShowsTheColumnsInOrder();
    void answerLinesInShowAnswerMode_data();
    void answerLinesInShowAnswerMode();
    void wrongAnswersAreExact_data();
    void wrongAnswersAreExact();
    void captions_data();
    void captions();
    void layoutPlacesBlocksAndHeadings_data();
    void layoutPlacesBlocksAndHeadings();
    void closingLineOfAnEmptyPaper();
};

// The code is compared as text after trimming, not read as a number: " 1 " is Multiple, but "03"
// is Other although "3" is FillIn. Unknown and empty codes are Other as well.
void tst_PaperRules::typeIsTheTrimmedCode_data()
{
    QTest::addColumn<QString>("ntype");
    QTest::addColumn<Type>("type");
    QTest::newRow("0") << u"0"_s << Type::Single;
    QTest::newRow("blanks around 1") << u" 1 "_s << Type::Multiple;
    QTest::newRow("2") << u"2"_s << Type::TrueFalse;
    QTest::newRow("3") << u"3"_s << Type::FillIn;
    QTest::newRow("4") << u"4"_s << Type::Other;
    QTest::newRow("empty") << QString() << Type::Other;
    QTest::newRow("03") << u"03"_s << Type::Other;
}

void tst_PaperRules::typeIsTheTrimmedCode()
{
    QFETCH(QString, ntype);
    QFETCH(Type, type);
    QCOMPARE(client::paper::typeOf(ntype), type);
}

// Pins both the content and the sequence of the list, so an order can be relied on by its index.
void tst_PaperRules::optionOrdersAreEveryOrderCBeforeB()
{
    const QStringList& orders = client::paper::optionOrders();
    // Four letters have 4 x 3 x 2 x 1 = 24 orders. Each entry sorting to "ABCD" proves that it
    // uses every letter once, and the set of 24 proves that none is repeated.
    QCOMPARE(orders.size(), 24);
    QSet<QString> seen;
    for (const QString& o : orders) {
        QString sorted = o;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, u"ABCD"_s);
        seen.insert(o);
    }
    QCOMPARE(seen.size(), 24);
    // Six orders per first letter, in the groups A, C, B, D, each group sorted.
    const QString firstLetters = u"ACBD"_s;
    // Entry `group * 6 + i` is the i-th order of its group, so the group of C starts at index 6
    // with "CABD". Within a group each entry must be greater than the one before it; the first has
    // no predecessor in its group and is skipped.
    for (int group = 0; group < 4; ++group) {
        for (int i = 0; i < 6; ++i) {
            const QString& o = orders.at(group * 6 + i);
            QCOMPARE(o.at(0), firstLetters.at(group));
            if (i > 0)
                QVERIFY2(orders.at(group * 6 + i - 1) < o, qPrintable(o));
        }
    }
    QCOMPARE(orders.first(), u"ABCD"_s);
    QCOMPARE(orders.at(6), u"CABD"_s);
    QCOMPARE(orders.last(), u"DCBA"_s);
}

void tst_PaperRules::pickedOrdersAreNearlyUniform()
{
    // A fixed seed makes the draws the same in each run, so the test cannot fail by chance now and
    // then.
    QRandomGenerator random(20240611);
    QHash<QString, int> counts;
    // 24000 draws over 24 orders give 1000 each on average, with a standard deviation of about 31.
    // The limits of 850 and 1150 are therefore nearly five deviations away, yet close enough to
    // expose a clearly favoured order.
    for (int i = 0; i < 24000; ++i)
        ++counts[client::paper::pickOptionOrder(false, random)];
    QCOMPARE(counts.size(), 24);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        QVERIFY2(it.value() > 850 && it.value() < 1150,
                 qPrintable(u"%1 drawn %2 times"_s.arg(it.key()).arg(it.value())));
}

// With answers shown, the order must not be shuffled. One draw could give "ABCD" by luck, with a
// chance of 1 in 24, so a hundred draws are checked.
void tst_PaperRules::showAnswerModeKeepsTheColumns()
{
    QRandomGenerator random(7);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(client::paper::pickOptionOrder(true, random), u"ABCD"_s);
}

// The input lists the letters in the order they were ticked. Sorting them makes "CA" and "AC" the
// same stored answer, so it can be compared with the answer column as plain text.
void tst_PaperRules::multipleAnswerIsSortedAndUnique_data()
{
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("C") << u"C"_s << u"C"_s;
    QTest::newRow("C then A") << u"CA"_s << u"AC"_s;
    QTest::newRow("C, A, D") << u"CAD"_s << u"ACD"_s;
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("twice") << u"BB"_s << u"B"_s;
    QTest::newRow("all") << u"DCBA"_s << u"ABCD"_s;
}

void tst_PaperRules::multipleAnswerIsSortedAndUnique()
{
    QFETCH(QString, ticked);
    QFETCH(QString, stored);
    QCOMPARE(client::paper::multipleAnswer(ticked), stored);
}

// Separates two kinds of nothing: a blank the question lacks becomes NULL, while a blank it has
// but the student left empty becomes an empty string.
void tst_PaperRules::fillInValuesTrimAndNullMissingBlanks_data()
{
    QTest::addColumn<QString>("blanks"); // "1" for a blank the question has
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("values"); // "<null>" for NULL
    QTest::newRow("two blanks, blanks around")
        << u"1100"_s << QStringList{u"  北京 "_s, u"上海"_s, {}, {}}
        << QStringList{u"北京"_s, u"上海"_s, u"<null>"_s, u"<null>"_s};
    QTest::newRow("one blank empty")
        << u"1000"_s << QStringList{QString(), {}, {}, {}}
        << QStringList{QString(), u"<null>"_s, u"<null>"_s, u"<null>"_s};
    QTest::newRow("A and C") << u"1010"_s << QStringList{u"a"_s, {}, u" c\t"_s, {}}
                             << QStringList{u"a"_s, u"<null>"_s, u"c"_s, u"<null>"_s};
    // Only outer blanks are removed: " a b " becomes "a b". The last text begins with an
    // ideographic blank, which has to go as well.
    QTest::newRow("four, inner blanks kept")
        << u"1111"_s << QStringList{u" a b "_s, u"b"_s, u"c"_s, u"　d"_s}
        << QStringList{u"a b"_s, u"b"_s, u"c"_s, u"d"_s};
}

void tst_PaperRules::fillInValuesTrimAndNullMissingBlanks()
{
    QFETCH(QString, blanks);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, values);
    // Turns the row into the arrays the function takes: "1010" becomes true, false, true, false,
    // so blanks 1 and 3 exist.
    std::array<bool, 4> has{};
    std::array<QString, 4> t;
    for (int i = 0; i < 4; ++i) {
        has[i] = blanks.at(i) == u'1';
        t[i] = texts.at(i);
    }
    const std::array<QVariant, 4> got = client::paper::fillInValues(has, t);
    for (int i = 0; i < 4; ++i) {
        // NULL is tested with isNull() because toString() gives an empty string for it, which
        // would look the same as a blank left empty.
        if (values.at(i) == u"<null>") {
            QVERIFY2(got[i].isNull(), qPrintable(got[i].toString()));
        } else {
            QVERIFY(!got[i].isNull());
            QCOMPARE(got[i].toString(), values.at(i));
        }
    }
}

// A blank exists where its column has text, whatever its position: with columns 1 and 3 filled the
// result is true, false, true, false, not two blanks moved to the front. The first column holds
// two texts parted by "|" and still makes one blank.
void tst_PaperRules::blanksFollowTheFilledColumns()
{
    client::paper::Question q = question(Type::FillIn, {}, {});
    q.columns = {u"北京|北京市"_s, QString(), u"上海"_s, QString()};
    const std::array<bool, 4> blanks = client::paper::blanksOf(q);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE((QList<bool>(blanks.begin(), blanks.end())), (QList<bool>{true, false, true, false}));
}

// The order names the column shown on each line. With "CADB", line A shows column C (丙), line B
// column A (甲), line C column D, which is empty here, and line D column B (乙).
void tst_PaperRules::choiceTextShowsTheColumnsInOrder()
{
    client::paper::Question q = question(Type::Single, u"B"_s, {});
    q.columns[3] = QString(); // an empty option still has its line
    QCOMPARE(client::paper::choiceText(3, q, u"CADB"_s, false),
             u"3.题目\nA. 丙\nB. 甲\nC. \nD. 乙"_s);
}

// The texts are compared character by character, including the blanks before the answer: 8 for
// single choice, 7 for multiple choice and fill-in, 6 for true/false.
void tst_PaperRules::answerLinesInShowAnswerMode_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("single") << Type::Single
                            << u"1.题目\nA. 甲\nB. 乙\nC. 丙\nD. 丁\n        本题答案B"_s;
    QTest::newRow("multiple") << Type::Multiple
                              << u"1.题目\nA. 甲\nB. 乙\nC. 丙\nD. 丁\n       本题答案B"_s;
    QTest::newRow("true/false") << Type::TrueFalse << u"1.题目\n      本题答案B"_s;
    // The fill-in answers are the filled columns, numbered by their position. Columns 2 and 4 are
    // empty in this case, so the lines are 1 and 3 rather than 1 and 2.
    QTest::newRow("fill-in") << Type::FillIn
                             << u"1.题目\n       本题答案\n       1、 甲\n       3、 丙"_s;
}

void tst_PaperRules::answerLinesInShowAnswerMode()
{
    QFETCH(Type, type);
    QFETCH(QString, text);
    client::paper::Question q = question(type, u"B"_s, {});
    QString got;
    switch (type) {
    case Type::Single:
    case Type::Multiple:
        got = client::paper::choiceText(1, q, u"ABCD"_s, true);
        // Sections 0 to 4 are the question line and the four options, so without the answer mode
        // the text must be the same except for the last line.
        QCOMPARE(client::paper::choiceText(1, q, u"ABCD"_s, false), text.section(u'\n', 0, 4));
        break;
    case Type::TrueFalse:
        got = client::paper::trueFalseText(1, q, true);
        QCOMPARE(client::paper::trueFalseText(1, q, false), u"1.题目"_s);
        break;
    default:
        q.columns = {u"甲"_s, QString(), u"丙"_s, QString()};
        got = client::paper::fillInText(1, q, true);
        QCOMPARE(client::paper::fillInText(1, q, false), u"1.题目"_s);
        break;
    }
    QCOMPARE(got, text);
    // The count is one more than the number of line breaks. The single choice text has 5 breaks
    // and so 6 lines.
    QCOMPARE(client::paper::lineCount(got), int(text.count(u'\n')) + 1);
}

// An answer is right only if it equals the expected text exactly: another letter case, a part of a
// multiple answer and no answer at all are wrong.
void tst_PaperRules::wrongAnswersAreExact_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("wrong");
    QTest::newRow("single right") << Type::Single << u"B"_s << u"B"_s << false;
    QTest::newRow("single lower case") << Type::Single << u"B"_s << u"b"_s << true;
    QTest::newRow("single unanswered") << Type::Single << u"B"_s << QString() << true;
    QTest::newRow("multiple part") << Type::Multiple << u"ABD"_s << u"AB"_s << true;
    QTest::newRow("true/false right") << Type::TrueFalse << u"T"_s << u"T"_s << false;
    // Fill-in: blank 1 against column A, whatever the answer column says.
    QTest::newRow("fill-in right") << Type::FillIn << u"A"_s << u"甲"_s << false;
    // The stored text is that of column B, while blank 1 is compared with column A (甲), so a text
    // from another column does not count.
    QTest::newRow("fill-in alternative") << Type::FillIn << QString() << u"乙"_s << true;
}

void tst_PaperRules::wrongAnswersAreExact()
{
    QFETCH(Type, type);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    QFETCH(bool, wrong);
    QCOMPARE(client::paper::answeredWrongly(question(type, answer, stored)), wrong);
}

// The score is inserted as the text it is, so "2.5" keeps its decimals. Single and multiple choice
// name their type, true/false does not, and the fill-in caption states the score per blank.
void tst_PaperRules::captions_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("caption");
    QTest::newRow("single") << Type::Single << u"2"_s << u"3.单选2分"_s;
    QTest::newRow("multiple") << Type::Multiple << u"2.5"_s << u"3.多选2.5分"_s;
    QTest::newRow("true/false") << Type::TrueFalse << u"1"_s << u"3题1分"_s;
    QTest::newRow("fill-in") << Type::FillIn << u"4"_s
                             << u"3. 题的答案请按顺序输入下面文本框    每空 4分"_s;
}

void tst_PaperRules::captions()
{
    QFETCH(Type, type);
    QFETCH(QString, score);
    QFETCH(QString, caption);
    client::paper::Question q = question(type, {}, {});
    // Replaces the score of 2 set by question(), so each row shows that the caption takes its
    // value from the question.
    q.score = score;
    QCOMPARE(client::paper::groupCaption(3, q), caption);
}

void tst_PaperRules::layoutPlacesBlocksAndHeadings_data()
{
    // Each step: a type and the picture height shown with it (0 for none). Each expected
    // line: heading or "-", text box, group box, picture top left or "-".
    QTest::addColumn<QList<Type>>("types");
    QTest::addColumn<QList<int>>("pictures");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("closing");

    // The second single choice has no heading because the type has not changed, and lies 150 below
    // the first. A new type puts its heading 180 or 200 below the last position: 300 + 180 = 480
    // for multiple choice, 530 + 200 = 730 for true/false. The last step, of type Other, takes no
    // space, so the closing line is at 1150 + 150 = 1300.
    QTest::newRow("one of each")
        << QList<Type>{Type::Single,    Type::Single, Type::Multiple,
                       Type::TrueFalse, Type::FillIn, Type::Other}
        << QList<int>{0, 0, 0, 0, 0, 0}
        << QStringList{u"50,100 600x50 | 50,150 600x120 | 660,150 110x120"_s,
                       u"- | 50,300 600x120 | 660,300 110x120"_s,
                       u"50,480 600x50 | 50,530 600x120 | 660,530 110x120"_s,
                       u"50,730 600x50 | 50,770 600x50 | 660,760 90x60"_s,
                       u"50,950 600x50 | 50,1015 700x120 | 50,1150 700x70"_s,
                       u"-"_s}
        << u"50,1300 600x50"_s;
    // A picture moves the position on by its height plus 50, and that shift must reach all that
    // follows. At the end this gives 1010 + 10 + 50 = 1070, and the closing line comes 150 lower,
    // at 1220.
    QTest::newRow("pictures")
        << QList<Type>{Type::Single, Type::TrueFalse, Type::Other, Type::FillIn}
        << QList<int>{40, 30, 20, 10}
        << QStringList{u"50,100 600x50 | 50,150 600x120 | 660,150 110x120 | 50,280"_s,
                       // 150 + 40 + 50 = 240; heading at 440, cursor 400, then 480.
                       u"50,440 600x50 | 50,480 600x50 | 660,470 90x60 | 50,560"_s,
                       // No block, but the picture moves the cursor: 480 + 30 + 50 = 560.
                       u"- | 50,640"_s,
                       // 560 + 20 + 50 = 630; heading at 810, cursor 710, then 1010.
                       u"50,810 600x50 | 50,875 700x120 | 50,1010 700x70 | 50,1090"_s}
        << u"50,1220 600x50"_s;
    // A paper that opens with multiple choice has its first heading at 180, not at 100 as with
    // single choice. The picture moves the position from 230 to 230 + 100 + 50 = 380, so the next
    // block of the same type is at 380 + 150 = 530.
    QTest::newRow("heading of a later type after a picture")
        << QList<Type>{Type::Multiple, Type::Multiple} << QList<int>{100, 0}
        << QStringList{u"50,180 600x50 | 50,230 600x120 | 660,230 110x120 | 50,360"_s,
                       u"- | 50,530 600x120 | 660,530 110x120"_s}
        << u"50,680 600x50"_s;
}

void tst_PaperRules::layoutPlacesBlocksAndHeadings()
{
    QFETCH(QList<Type>, types);
    QFETCH(QList<int>, pictures);
    QFETCH(QStringList, expected);
    QFETCH(QString, closing);
    // One layout serves all steps of a row, because each position depends on what was placed
    // before. The calls must keep the order of the paper: the block first, then its picture.
    client::paper::Layout layout;
    for (qsizetype i = 0; i < types.size(); ++i) {
        const client::paper::Block b = layout.place(types.at(i));
        QStringList parts;
        if (types.at(i) != Type::Other) {
            parts << (b.hasHeading ? rect(b.heading) : u"-"_s) << rect(b.textBox)
                  << rect(b.groupBox);
        } else {
            // Other gives no heading and its rectangles are not looked at; the "-" stands for the
            // whole block.
            QVERIFY(!b.hasHeading);
            parts << u"-"_s;
        }
        // For a height of 0 the call is left out altogether, since placing a picture moves the
        // position even if it has no height of its own.
        if (pictures.at(i) > 0) {
            const QPoint p = layout.placePicture(types.at(i), pictures.at(i));
            parts << u"%1,%2"_s.arg(p.x()).arg(p.y());
        }
        QCOMPARE(parts.join(u" | "_s), expected.at(i));
    }
    // Asked for after the last picture, so that the closing line lies below it as well.
    QCOMPARE(rect(layout.closingLine()), closing);
}

// With nothing placed the position is still 0, so the line lies at 0 + 150. The closing text is
// compared with its trailing blanks and both carriage returns.
void tst_PaperRules::closingLineOfAnEmptyPaper()
{
    QCOMPARE(client::paper::Layout().closingLine(), QRect(50, 150, 600, 50));
    QCOMPARE(client::paper::closingText(),
             u"试卷到此结束，请认真复查，等待老师收卷............          \r\r"_s);
}

// These rules are plain functions and values without widgets or an event loop, so the tests run
// without an application object.
QTEST_APPLESS_MAIN(tst_PaperRules)
#include "tst_paperrules.moc"
