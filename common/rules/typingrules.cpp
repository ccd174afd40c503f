// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/typingrules.h"

#include <algorithm>
#include <chrono>

namespace typing {

// Plain functions cut the copied text into lines, judge what was typed against it, and turn counts
// and minutes into a score. Clock holds the only state: whole seconds taken from a monotonic
// source, which reset clears, startAt anchors and read advances. The judging and scoring functions
// depend on their arguments alone, so a window and a replay that pass the same values get the same
// result.
QString sourceText(const QString& article)
{
    return article.repeated(3);
}

QString englishLine(const QString& source, int index)
{
    return source.mid(qsizetype(index) * kEnglishLine, kEnglishLine);
}

bool englishMatches(const QString& target, int position, QChar typed)
{
    return position >= 1 && position <= target.size() && target.at(position - 1) == typed;
}

QByteArray chineseLine(const QByteArray& source, int index)
{
    return source.mid(qsizetype(index) * kChineseLine, kChineseLine);
}

QString chineseCell(const QByteArray& line, int cell)
{
    const QByteArray pair = line.mid(qsizetype(cell - 1) * 2, 2);
    const QString text = fromGbk(pair);
    if (pair.size() == 2 && uchar(pair.at(0)) >= 0x80 && text.size() == 1 && text.at(0).isPrint() &&
        text.at(0) != QChar::ReplacementCharacter)
        return text;
    // Letters, or half a character where a line cut through one: byte by byte, and what is
    // not a printable letter (half a character, a line break, a tab) as a blank.
    QString bytes;
    for (const char b : pair) {
        const QChar c = uchar(b) < 0x80 ? QChar(QLatin1Char(b)) : QChar(u' ');
        bytes += c.isPrint() ? c : QChar(u' ');
    }
    return bytes;
}

// Adds whole characters while their bytes fit: with 5 bytes free and three two-byte characters it
// returns 2, as the third would need 6 bytes. The result counts QString units, so a surrogate pair
// adds 2.
int fittingChars(const QString& text, int freeBytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int bytes = int(toGbk(text.mid(i, width)).size());
        if (used + bytes > freeBytes)
            break;
        used += bytes;
        i += width;
    }
    return int(i);
}

// The change in length decides which pairs are judged: a reference of 4 bytes and 8 bytes now
// gives cells 3 and 4. A difference of 0, or of -1 down to an even length, yields no cells but is
// not ignored, so the caller still adopts the new text.
Change judgeChange(const QByteArray& reference, const QByteArray& now, const QByteArray& target)
{
    Change c;
    const qsizetype d = now.size() - reference.size();
    if (d == 1 || now.size() % 2 != 0) {
        c.ignored = true;
        return c;
    }
    if (d > 0) {
        for (qsizetype b = 0; b < d / 2; ++b) {
            const qsizetype at = reference.size() + 2 * b;
            const bool right = now.mid(at, 2) == target.mid(at, 2);
            (right ? c.right : c.wrong) += 1;
            c.cells.append({int(at / 2) + 1, right ? kRight : kWrong});
        }
    } else if (d < -1) {
        // One pair is taken back per change, the last one the line had.
        const qsizetype at = reference.size() - 2;
        // Repeats the comparison that counted the pair, on the reference because `now` no longer
        // holds it, so the same count goes down again.
        const bool right = reference.mid(at, 2) == target.mid(at, 2);
        (right ? c.right : c.wrong) -= 1;
        c.cells.append({int(at / 2) + 1, kUntyped});
    }
    return c;
}

std::optional<int> timeLimit(const QString& column)
{
    int minutes = 0;
    if (!core::parseWholeNumber(column, &minutes) || minutes < 1 || minutes > 24 * 60)
        return std::nullopt;
    return minutes;
}

Now steadyNow()
{
    return [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
}

Clock::Clock(int limitMinutes, Now now) : m_now(std::move(now)), m_limit(limitMinutes) {}

void Clock::reset(int limitMinutes)
{
    m_limit = limitMinutes;
    m_seconds = 0;
    m_running = false;
}

void Clock::start()
{
    startAt(m_now());
}

void Clock::startAt(qint64 ms)
{
    m_startMs = ms;
    m_running = true;
}

Tick Clock::read()
{
    Tick t;
    if (!m_running)
        return t;
    const int before = elapsed();
    const qint64 passed = (m_now() - m_startMs) / 1000;
    m_seconds = int(std::clamp<qint64>(passed, m_seconds, qint64(m_limit) * 60));
    // elapsed() is 1 from the first second on and 2 from second 61, so reaching 61 reports
    // speedMinutes 1, the whole minutes done; the first second gives 0, which shows no speed.
    if (elapsed() > before)
        t.speedMinutes = elapsed() - 1;
    t.ended = left() == 0;
    return t;
}

int Clock::msecsToNextSecond() const
{
    if (!m_running)
        return 1000;
    const qint64 ms = m_now() - m_startMs;
    // At 2300 ms this gives 700, at 2000 a full 1000, so the result is never 0; the added 1000
    // keeps the remainder from going negative.
    return int(1000 - (ms % 1000 + 1000) % 1000);
}

std::optional<int> accuracy(int right, int wrong)
{
    if (right + wrong == 0)
        return std::nullopt;
    return right * 100 / (right + wrong);
}

int speed(int right, int minutes)
{
    return minutes > 0 ? right / minutes : 0;
}

int threeHalves(int n)
{
    const int twice = 3 * n;
    if (twice % 2 == 0)
        return twice / 2;
    // For n = 3, 4.5 has 4 below it, which is even and stays; for n = 5, 7.5 has 7, which goes to
    // 8.
    const int below = (twice - 1) / 2;
    return below % 2 == 0 ? below : below + 1;
}

namespace {

int errorShare(int right, int wrong)
{
    return wrong * 100 / (wrong + right);
}

} // namespace

int englishScore(int right, int wrong, int minutes)
{
    // Taking back characters that were never judged can push a count below zero.
    right = std::max(0, right);
    wrong = std::max(0, wrong);
    if (right + wrong == 0)
        return 0;
    const int n = speed(right, minutes);
    // The cap comes before the errors are taken off, so speed beyond 100 points does not make up
    // for them. 450 right and 50 wrong in 10 minutes give n = 45, base 70, share 10 and score 60.
    const int base = std::min(100, n > 40 ? 2 * n - 20 : threeHalves(n));
    return std::max(0, base - errorShare(right, wrong));
}

int chineseScore(int right, int wrong, int minutes)
{
    right = std::max(0, right);
    wrong = std::max(0, wrong);
    if (right + wrong == 0)
        return 0;
    const int n = speed(right, minutes);
    const int e = errorShare(right, wrong);
    // Here the cap comes last, so speed can absorb errors: at n = 25 the sum is 117, and an error
    // share of 3 still leaves 100.
    return std::clamp(n > 6 ? 3 * n + 42 - e : 10 * n - e, 0, 100);
}

int testScore(Test test, int right, int wrong, int minutes)
{
    return test == Test::English ? englishScore(right, wrong, minutes)
                                 : chineseScore(right, wrong, minutes);
}

bool typesText(Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    return !(modifiers & Qt::MetaModifier) && ctrl == alt;
}

} // namespace typing
