// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the typing tests without a window: lines, judging, clock, scores.
#include "rules/typingsession.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Encodes test text for the byte-based rules: an ASCII letter becomes one byte, each Chinese
// character used here two. It goes through the conversion under test, so gbkIsAvailable checks
// that conversion against literal bytes.
QByteArray gbk(const QString& text)
{
    return typing::toGbk(text);
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the test of the same name, which then runs once per row. Each
// _data slot must therefore keep its test's exact name, and the column names must match the QFETCH
// calls.
class tst_TypingRules : public QObject
{
    Q_OBJECT
private slots:
    void gbkIsAvailable();
    void englishScore_data();
    void englishScore();
    void chineseScore_data();
    void chineseScore();
    void threeHalves_data();
    void threeHalves();
    void clock_data();
    void clock();
    void clockOverAStall_data();
    void clockOverAStall();
    void englishLines();
    void chineseLines();
    void judgeChange_data();
    void judgeChange();
    void fittingChars_data();
    void fittingChars();
    void timeLimit_data();
    void timeLimit();
    void accuracy();
    void recordRoundTrip();
    void paceFlags_data();
    void paceFlags();
};

// Pins both directions of the conversion to known bytes. The literals are split before the ASCII
// letters because a hex escape takes in every hex digit after it: "\xC4" followed directly by "ab"
// would be read as one oversized escape.
void tst_TypingRules::gbkIsAvailable()
{
    // Without the codec every byte count of the Chinese test would be wrong.
    QCOMPARE(gbk(u"中文ab"_s), QByteArray("\xD6\xD0\xCE\xC4"
                                          "ab"));
    QCOMPARE(typing::fromGbk(QByteArray("\xD6\xD0"
                                                "a")),
             u"中a"_s);
}

// The rows fit these steps: n = right / minutes, cut to a whole number; up to 40 a minute the base
// is 1.5 * n, above that 60 + 2 * (n - 40), capped at 100; then the percentage of wrong keystrokes
// comes off, and the result does not go below 0.
void tst_TypingRules::englishScore_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("score");
    // n = 45 gives 60 + 2 * 5 = 70; 5 wrong of 50 keystrokes are 10 percent, so 60 is left.
    QTest::newRow("45 right, 5 wrong in 1 minute") << 45 << 5 << 1 << 60;
    QTest::newRow("41 a minute over 2 minutes") << 82 << 0 << 2 << 62;
    QTest::newRow("40 a minute") << 80 << 0 << 2 << 60;
    QTest::newRow("3 a minute: 4.5 goes to 4") << 3 << 0 << 1 << 4;
    QTest::newRow("1 a minute: 1.5 goes to 2") << 1 << 0 << 1 << 2;
    QTest::newRow("9 a minute: 13.5 goes to 14") << 9 << 0 << 1 << 14;
    QTest::newRow("nothing typed") << 0 << 0 << 5 << 0;
    QTest::newRow("only wrong keystrokes") << 0 << 30 << 1 << 0;
    // n = 5 gives 7.5, rounded to 8; half the keystrokes are wrong, and 8 - 50 stops at 0.
    QTest::newRow("errors above the base") << 5 << 5 << 1 << 0;
    QTest::newRow("fast: capped at 100") << 600 << 0 << 5 << 100;
    // n = 120 is far over the cap, so the base is 100; 30 wrong of 150 take off 20. Capping after
    // the deduction would leave 100 here.
    QTest::newRow("the cap comes before the errors") << 120 << 30 << 1 << 80;
    QTest::newRow("partial minute of speed is cut") << 99 << 0 << 2 << 78; // n = 49
    QTest::newRow("counts below zero count as none") << -2 << 0 << 1 << 0;
}

void tst_TypingRules::englishScore()
{
    QFETCH(int, right);
    QFETCH(int, wrong);
    QFETCH(int, minutes);
    QFETCH(int, score);
    QCOMPARE(typing::englishScore(right, wrong, minutes), score);
}

// From 6 characters a minute on, the rows fit 60 + 3 * (n - 6) less the percentage of wrong
// characters, with n again cut to a whole number. Unlike the English score, the limit of 100 comes
// last.
void tst_TypingRules::chineseScore_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("score");
    // n = 20 gives 60 + 3 * 14 = 102, and 10 wrong of 50 take off 20, so 82. Capping first would
    // give 80.
    QTest::newRow("40 right, 10 wrong over 2 minutes") << 40 << 10 << 2 << 82;
    QTest::newRow("100 right over 5 minutes: 102 stored as 100") << 100 << 0 << 5 << 100;
    QTest::newRow("6 a minute") << 6 << 0 << 1 << 60;
    QTest::newRow("7 a minute") << 7 << 0 << 1 << 63;
    QTest::newRow("nothing typed") << 0 << 0 << 3 << 0;
    QTest::newRow("slow with errors") << 6 << 6 << 1 << 10;
    QTest::newRow("only wrong characters") << 0 << 5 << 1 << 0;
    // n = 50 gives 192, less 50 for the errors is 142, stored as 100. With the English order the
    // result would be 50.
    QTest::newRow("clamped after the errors") << 50 << 50 << 1 << 100;
    QTest::newRow("speed over the whole time") << 13 << 0 << 2 << 60; // n = 6
}

void tst_TypingRules::chineseScore()
{
    QFETCH(int, right);
    QFETCH(int, wrong);
    QFETCH(int, minutes);
    QFETCH(int, score);
    QCOMPARE(typing::chineseScore(right, wrong, minutes), score);
}

// 1.5 * n as a whole number, with halves going to the even neighbour: 1.5 to 2 and 7.5 to 8, but
// 4.5 to 4, 10.5 to 10 and 58.5 to 58. Ordinary rounding up would fail the rows for 3, 7 and 39.
void tst_TypingRules::threeHalves_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("base");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 2;
    QTest::newRow("2") << 2 << 3;
    QTest::newRow("3") << 3 << 4;
    QTest::newRow("5") << 5 << 8;
    QTest::newRow("7") << 7 << 10;
    QTest::newRow("39") << 39 << 58;
    QTest::newRow("40") << 40 << 60;
}

void tst_TypingRules::threeHalves()
{
    QFETCH(int, n);
    QFETCH(int, base);
    QCOMPARE(typing::threeHalves(n), base);
}

// The speed is due one second into each new minute, not on the full minute, and not at the end of
// the test. A one-minute test therefore never shows it.
void tst_TypingRules::clock_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QList<int>>("speedAt"); // seconds after which the speed is shown
    QTest::newRow("1 minute") << 1 << QList<int>{};
    QTest::newRow("2 minutes") << 2 << QList<int>{61};
    QTest::newRow("3 minutes") << 3 << QList<int>{61, 121};
}

// Runs a clock from start to end on a fake time source, collecting the seconds at which a speed
// was due and the minutes to divide by.
void tst_TypingRules::clock()
{
    QFETCH(int, minutes);
    QFETCH(QList<int>, speedAt);
    // An arbitrary start that is not zero: the clock has to count from start(), not from the
    // source's origin, and the 5 s that pass before start() must not count.
    qint64 now = 123456;
    typing::Clock c(minutes, [&now] { return now; });
    now += 5000;
    QCOMPARE(c.read().ended, false); // not running before the first key
    QCOMPARE(c.minutes(), minutes);
    QCOMPARE(c.seconds(), 0);
    c.start();
    QList<int> shown;
    QList<int> divisors;
    int second = 0;
    typing::Tick t;
    // The bound turns a clock that never ends into a failed comparison below instead of a hang.
    while (!t.ended && second < 10000) {
        // The timer comes a little late; the clock shows whole seconds all the same.
        now += second == 0 ? 1003 : 1000;
        t = c.read();
        ++second;
        if (t.speedMinutes > 0) {
            shown.append(second);
            divisors.append(t.speedMinutes);
        }
        if (second == 1) {
            // The first second rolls m:00 to m-1:59 and counts a minute.
            QCOMPARE(c.minutes(), minutes - 1);
            QCOMPARE(c.seconds(), 59);
            QCOMPARE(c.elapsed(), 1);
            // The read came 1003 ms after the start, so the next whole second, at 2000 ms, is 997
            // ms away. Waiting this long keeps a late timer from drifting.
            QCOMPARE(c.msecsToNextSecond(), 997);
        }
    }
    // Exactly 60 reads a minute: the 3 ms of lateness neither lose a second nor add one.
    QCOMPARE(second, minutes * 60);
    QCOMPARE(c.minutes(), 0);
    QCOMPARE(c.seconds(), 0);
    QCOMPARE(c.elapsed(), minutes);
    QCOMPARE(shown, speedAt);
    // The first speed divides by 1 minute, the second by 2: the full minutes behind it, not the
    // minute just begun, which elapsed() already counts.
    for (int i = 0; i < divisors.size(); ++i)
        QCOMPARE(divisors.at(i), i + 1);
}

// One late read has to make up for all the seconds missed. `left` is the limit less the whole
// seconds passed, `elapsed` counts begun minutes, and `speedMinutes` is 0 when the late read
// reports no speed.
void tst_TypingRules::clockOverAStall_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("before"); // seconds that ticked one by one
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("left"); // seconds the clock shows after the stall
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("speedMinutes");
    QTest::addColumn<bool>("ended");
    QTest::newRow("7 s inside a minute") << 2 << 10 << 7000 << 103 << 1 << 0 << false;
    // 17.6 s have passed; only 17 count, so the clock shows 120 - 17 = 103, as in the row above.
    QTest::newRow("part of a second waits") << 2 << 10 << 7600 << 103 << 1 << 0 << false;
    // 130 s have passed, in the third minute. The stall skipped both seconds 61 and 121, and the
    // single read reports only the later one, with 2 full minutes.
    QTest::newRow("over a minute boundary") << 3 << 50 << 80000 << 50 << 3 << 2 << false;
    // At exactly 180 s the third minute is still the current one; the fourth begins with second
    // 181. Hence 3 begun minutes and a divisor of 2.
    QTest::newRow("over two boundaries") << 5 << 30 << 150000 << 120 << 3 << 2 << false;
    QTest::newRow("onto the end") << 1 << 52 << 8000 << 0 << 1 << 0 << true;
    // 160 s of a 120 s test: the clock stops at the limit, and the ending read reports no speed.
    QTest::newRow("past the end") << 2 << 100 << 60000 << 0 << 2 << 0 << true;
}

void tst_TypingRules::clockOverAStall()
{
    QFETCH(int, minutes);
    QFETCH(int, before);
    QFETCH(int, stallMs);
    QFETCH(int, left);
    QFETCH(int, elapsed);
    QFETCH(int, speedMinutes);
    QFETCH(bool, ended);
    qint64 now = 0;
    typing::Clock c(minutes, [&now] { return now; });
    c.start();
    // Reads once a second, as the window's timer does, so that only the stall is made up for in
    // one step.
    for (int i = 0; i < before; ++i) {
        now += 1000;
        QVERIFY(!c.read().ended);
    }
    now += stallMs;
    const typing::Tick t = c.read();
    QCOMPARE(c.minutes() * 60 + c.seconds(), left);
    QCOMPARE(c.secondsPassed(), minutes * 60 - left);
    QCOMPARE(c.elapsed(), elapsed);
    QCOMPARE(t.speedMinutes, speedMinutes);
    QCOMPARE(t.ended, ended);
    if (ended) {
        // The test ends at its limit: later time does not move the clock past it.
        now += 30000;
        QVERIFY(c.read().ended);
        QCOMPARE(c.secondsPassed(), minutes * 60);
        QCOMPARE(c.elapsed(), minutes);
    }
}

// An English line is 50 characters of the source text, counted without regard to line breaks or to
// where the article repeats.
void tst_TypingRules::englishLines()
{
    QString article;
    for (int i = 0; i < 40; ++i)
        article += QChar(u'a' + i % 26);
    article += u"\r\n"_s;
    const QString source = typing::sourceText(article);
    // The article is repeated three times: 3 * (40 + 2) = 126, which gives lines of 50, 50 and 26.
    QCOMPARE(source.size(), 126);
    QCOMPARE(typing::englishLine(source, 0), source.left(50));
    QCOMPARE(typing::englishLine(source, 0).mid(40, 2), u"\r\n"_s); // line breaks stay
    QCOMPARE(typing::englishLine(source, 1), source.mid(50, 50));
    QCOMPARE(typing::englishLine(source, 2), source.mid(100)); // the last one is shorter
    QCOMPARE(typing::englishLine(source, 2).size(), 26);
    QVERIFY(typing::englishLine(source, 3).isEmpty());

    // Positions count from 1, so the third one is 'c'.
    QVERIFY(typing::englishMatches(u"abc"_s, 3, u'c'));
    QVERIFY(!typing::englishMatches(u"abc"_s, 2, u'c'));
    QVERIFY(!typing::englishMatches(u"abc"_s, 4, u'c')); // past the end
}

// A Chinese line is 64 bytes of GBK, or 32 cells of two bytes. Cells count from 1 and are cut by
// bytes, not by characters.
void tst_TypingRules::chineseLines()
{
    QString article;
    for (int i = 0; i < 40; ++i)
        article += QChar(0x4e00 + i);
    const QByteArray source = gbk(typing::sourceText(article));
    // 40 characters of two bytes, three times over: 240 bytes, so three full lines and one of 48.
    QCOMPARE(source.size(), 240);
    QCOMPARE(typing::chineseLine(source, 0), source.left(64));
    QCOMPARE(typing::chineseLine(source, 1), source.mid(64, 64));
    QCOMPARE(typing::chineseLine(source, 3), source.mid(192)); // 48 bytes
    QVERIFY(typing::chineseLine(source, 4).isEmpty());
    QCOMPARE(typing::chineseCell(source, 2), QString(QChar(0x4e01)));

    // A line of bytes cuts through a character when the text has a lone ASCII letter.
    const QByteArray odd = gbk(u"a"_s + article);
    const QByteArray first = typing::chineseLine(odd, 0);
    QCOMPARE(typing::chineseCell(first, 1), u"a "_s); // "a" and half a character
    QCOMPARE(typing::chineseCell(gbk(u"ab中"_s), 1), u"ab"_s);
    QCOMPARE(typing::chineseCell(gbk(u"ab中"_s), 2), u"中"_s);
}

// `reference` is the line before the change, `now` the line after it, and `target` the text to
// copy. `right` and `wrong` are what to add to the counts, so a deletion gives a negative number.
// An expected cell of 32 means that cell 3 was drawn wrong.
void tst_TypingRules::judgeChange_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrong");
    // Cells drawn, as cell * 10 + (0 untyped, 1 right, 2 wrong).
    QTest::addColumn<QList<int>>("cells");

    const QString target = u"中文打字测试"_s;
    QTest::newRow("three characters committed at once")
        << u""_s << u"中文打"_s << target << false << 3 << 0 << QList<int>{11, 21, 31};
    QTest::newRow("a phrase with one wrong character")
        << u"中"_s << u"中文大字"_s << target << false << 2 << 1 << QList<int>{21, 32, 41};
    QTest::newRow("one ASCII letter waits")
        << u""_s << u"a"_s << target << true << 0 << 0 << QList<int>{};
    QTest::newRow("two ASCII letters are one pair")
        << u""_s << u"ab"_s << target << false << 0 << 1 << QList<int>{12};
    QTest::newRow("two ASCII letters matching an ASCII pair")
        << u"中"_s << u"中ab"_s << u"中ab"_s << false << 1 << 0 << QList<int>{21};
    // 文 is complete, but the five bytes end in half a cell, so the whole change is put off and not
    // even 文 is counted yet.
    QTest::newRow("odd length waits")
        << u"中"_s << u"中文a"_s << target << true << 0 << 0 << QList<int>{};
    QTest::newRow("Backspace takes back a right character")
        << u"中文"_s << u"中"_s << target << false << -1 << 0 << QList<int>{20};
    QTest::newRow("Backspace takes back a wrong character")
        << u"中文大"_s << u"中文"_s << target << false << 0 << -1 << QList<int>{30};
    // Only the last cell, 3, is cleared and taken off the count; cell 2 keeps its colour and its
    // point although its character is gone too.
    QTest::newRow("two gone at once take back one")
        << u"中文打"_s << u"中"_s << target << false << -1 << 0 << QList<int>{30};
    // The letter was never judged while it waited for its second byte, so there is nothing to take
    // back.
    QTest::newRow("a lone letter removed counts nothing")
        << u"中a"_s << u"中"_s << target << false << 0 << 0 << QList<int>{};
    QTest::newRow("past the end of a short line")
        << u"中"_s << u"中文"_s << u"中"_s << false << 0 << 1 << QList<int>{22};
}

void tst_TypingRules::judgeChange()
{
    QFETCH(QString, reference);
    QFETCH(QString, now);
    QFETCH(QString, target);
    QFETCH(bool, ignored);
    QFETCH(int, right);
    QFETCH(int, wrong);
    QFETCH(QList<int>, cells);
    const typing::Change c =
        typing::judgeChange(gbk(reference), gbk(now), gbk(target));
    QCOMPARE(c.ignored, ignored);
    QCOMPARE(c.right, right);
    QCOMPARE(c.wrong, wrong);
    QList<int> drawn;
    // Packs cell and colour into one number so that a single list comparison checks both, and the
    // order of drawing as well.
    for (const auto& cell : c.cells)
        drawn.append(cell.cell * 10 + (cell.colour == typing::kUntyped ? 0
                                       : cell.colour == typing::kRight ? 1
                                                                               : 2));
    QCOMPARE(drawn, cells);
}

// The room is given in GBK bytes, but the result counts QChars, so it can be used to cut the
// QString. Of three Chinese characters in 5 bytes two fit, using 4; the fifth byte stays empty.
void tst_TypingRules::fittingChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("freeBytes");
    QTest::addColumn<int>("chars");
    QTest::newRow("all fit") << u"中文字"_s << 64 << 3;
    QTest::newRow("two of three") << u"中文字"_s << 5 << 2;
    QTest::newRow("one byte holds no character") << u"中文字"_s << 1 << 0;
    QTest::newRow("letters take one byte") << u"ab中"_s << 3 << 2;
    QTest::newRow("mixed, exact") << u"ab中"_s << 4 << 3;
    // The emoji is two QChars, so with the letter the count is 3, not 2.
    QTest::newRow("a surrogate pair stays whole") << u"😀x"_s << 64 << 3;
}

void tst_TypingRules::fittingChars()
{
    QFETCH(QString, text);
    QFETCH(int, freeBytes);
    QFETCH(int, chars);
    QCOMPARE(typing::fittingChars(text, freeBytes), chars);
}

// The limit is a text column. Whole minutes from 1 to 1440 are accepted, with blanks around them
// allowed; other text gives no value, which the test reads as 0.
void tst_TypingRules::timeLimit_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("minutes"); // 0: refused
    QTest::newRow("5") << u"5"_s << 5;
    QTest::newRow("blanks around") << u" 3 "_s << 3;
    QTest::newRow("a day") << u"1440"_s << 1440;
    QTest::newRow("empty") << u""_s << 0;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("negative") << u"-2"_s << 0;
    QTest::newRow("fraction") << u"1.5"_s << 0;
    QTest::newRow("words") << u"十"_s << 0;
    QTest::newRow("more than a day") << u"1441"_s << 0;
    QTest::newRow("beyond an integer") << u"99999999999"_s << 0;
}

void tst_TypingRules::timeLimit()
{
    QFETCH(QString, column);
    QFETCH(int, minutes);
    QCOMPARE(typing::timeLimit(column).value_or(0), minutes);
}

// Whole percent of right among all typed, with the fraction dropped: 1 of 3 is 33. With nothing
// typed there is no value at all; the -1 fallback keeps that apart from a real 0 percent.
void tst_TypingRules::accuracy()
{
    QVERIFY(!typing::accuracy(0, 0));
    QCOMPARE(typing::accuracy(3, 1).value_or(-1), 75);
    QCOMPARE(typing::accuracy(1, 2).value_or(-1), 33);
    QCOMPARE(typing::accuracy(0, 4).value_or(-1), 0);
}

// What the station sends is what the service reads; a damaged record is refused whole.
void tst_TypingRules::recordRoundTrip()
{
    using K = typing::Event::Kind;
    // One event each of composing, committing and deleting. Only the commit carries text, and the
    // times rise and stay below the end at 61000 ms.
    const typing::Record r{typing::Test::Chinese,
                           u"tok"_s,
                           typing::articleDigest(u"文"_s),
                           {{10, K::Compose, {}}, {20, K::Commit, u"文"_s}, {30, K::Backspace, {}}},
                           typing::End::TimeUp,
                           61000};
    QString error;
    const typing::Record back = typing::recordFrom(typing::recordJson(r), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(back.events, r.events);
    QCOMPARE(back.token, r.token);
    QCOMPARE(back.textSha256, r.textSha256);
    QCOMPARE(back.endMs, r.endMs);
    QVERIFY(back.end == typing::End::TimeUp);

    QJsonObject bad = typing::recordJson(r);
    // "z" is not the code of an event kind, so the reader has to report an error.
    bad.insert(u"events"_s, QJsonArray{QJsonArray{5, u"z"_s}});
    typing::recordFrom(bad, &error);
    QVERIFY(!error.isEmpty());
    // Starts again from a sound record, so that the late event is the only damage.
    bad = typing::recordJson(r);
    bad.insert(u"events"_s, QJsonArray{QJsonArray{70000, u"k"_s, u"a"_s}}); // after the end
    typing::recordFrom(bad, &error);
    QVERIFY(!error.isEmpty());
}

// Each flagged row is built to break one rule only, so that its count of 1 shows which rule spoke.
void tst_TypingRules::paceFlags_data()
{
    QTest::addColumn<QList<qint64>>("keys"); // times of the keys
    QTest::addColumn<int>("flags");
    QList<qint64> person;
    qint64 t = 0;
    for (int i = 0; i < 600; ++i)
        person << (t += 150 + (i * 37) % 200); // 3 to 7 a second, never evenly
    QTest::newRow("a fast person") << person << 0;
    QList<qint64> burst;
    // Faster than the flagged row below, but over in 4 s: speed alone is not enough, it has to
    // last.
    for (int i = 0; i < 100; ++i)
        burst << i * 40 + (i % 3); // 25 a second for 4 s
    QTest::newRow("a short burst") << burst << 0;
    QList<qint64> held;
    for (int i = 0; i < 240; ++i)
        held << i * 50 + (i % 7); // 20 a second for 12 s
    QTest::newRow("20 a second for 12 s") << held << 1;
    QList<qint64> even;
    // Little more than 3 keys a second, so speed plays no part; the identical gaps alone raise the
    // flag.
    for (int i = 0; i < 60; ++i)
        even << i * 300; // slow, but exactly as far apart
    QTest::newRow("exactly as far apart") << even << 1;
}

void tst_TypingRules::paceFlags()
{
    QFETCH(QList<qint64>, keys);
    QFETCH(int, flags);
    QList<typing::Event> events;
    // The same letter each time, since the rows differ in their times and number of keys, not in
    // what was typed.
    for (qint64 ms : std::as_const(keys))
        events.append({ms, typing::Event::Kind::Key, u"a"_s});
    QCOMPARE(typing::paceFlags(events, {}).size(), flags);
}

// These rules need no window, so the test runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(tst_TypingRules)
#include "tst_typingrules.moc"
