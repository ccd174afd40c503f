// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// The rules of the two typing tests, apart from their windows: the station's windows run them
// and the exam service replays the station's record through them.
namespace typing {

// Colours of a target cell, as QRgb holds them.
using Rgb = quint32;
inline constexpr Rgb kUntyped = 0xfff9a8b0; // (249, 168, 176)
inline constexpr Rgb kRight = 0xff62aad5;   // (98, 170, 213)
inline constexpr Rgb kWrong = 0xffff0000;   // (255, 0, 0)

inline constexpr int kEnglishLine = 50;   // characters
inline constexpr int kChineseLine = 64;   // GBK bytes
inline constexpr int kEnglishCheat = 200; // more wrong keystrokes than this store 0
inline constexpr int kChineseCheat = 100;

// The text a test copies: the article three times, so a fast typist does not run out.
QString sourceText(const QString& article);

// Line `index` (from 0) of the English text: 50 characters, shorter at the end, empty past it.
QString englishLine(const QString& source, int index);
// Whether `typed` is the target's character at `position` (from 1); a position past the end
// of a shorter line never matches.
bool englishMatches(const QString& target, int position, QChar typed);

// The Chinese test works on the bytes of the text in GBK, two to a character.
using core::fromGbk;
using core::toGbk;
// Line `index` (from 0) of the Chinese text: 64 bytes, cut without regard to characters.
QByteArray chineseLine(const QByteArray& source, int index);
// What cell `cell` (from 1) of a Chinese line shows: its pair of bytes as text.
QString chineseCell(const QByteArray& line, int cell);
// How many characters from the start of `text` fit into `freeBytes` GBK bytes (a character
// and its surrogate partner are never split).
int fittingChars(const QString& text, int freeBytes);

// One change of a Chinese input line, judged against the text it had when last judged.
struct Change
{
    bool ignored = false; // a lone byte waits for its partner; the reference stays
    int right = 0;        // added to RightCount (negative when taken back)
    int wrong = 0;
    struct Cell
    {
        int cell; // from 1
        Rgb colour;
    };
    QList<Cell> cells; // cells to draw, in order
};
Change judgeChange(const QByteArray& reference, const QByteArray& now, const QByteArray& target);

// The time limit as the classroom row holds it: whole minutes from 1 to a day; nothing for
// an empty, zero, negative, fractional or absurd value.
std::optional<int> timeLimit(const QString& column);

// What a test's clock reads: milliseconds on a monotonic clock. Tests give their own.
using Now = std::function<qint64()>;
Now steadyNow();

struct Tick
{
    int speedMinutes = 0; // when above 0, the speed shown becomes RightCount / speedMinutes
    bool ended = false;
};

// The clock of a test, read from a monotonic clock from its first key on, so that a window
// held up for seconds does not slow it: minutes and seconds left, minute boundaries passed.
class Clock
{
public:
    explicit Clock(int limitMinutes = 0, Now now = steadyNow());

    // Back to the full time, not running; the source of the time stays.
    void reset(int limitMinutes);
    void setNow(Now now) { m_now = std::move(now); }
    qint64 now() const { return m_now(); }
    void start();
    void startAt(qint64 ms); // the time of the key that starts it, read once
    bool running() const { return m_running; }
    // Whether the time is up at `ms`, whether or not it has been read since.
    bool upAt(qint64 ms) const { return m_running && ms - m_startMs >= qint64(m_limit) * 60000; }

    // Brings the clock up to now. The first second rolls m:00 to m-1:59 and counts the first
    // minute boundary, so at the end `elapsed` equals the time limit; the clock stops there.
    Tick read();

    int minutes() const { return left() / 60; }
    int seconds() const { return left() % 60; }
    int elapsed() const { return (m_seconds + 59) / 60; } // minute boundaries passed
    int secondsPassed() const { return m_seconds; }
    // Until the clock shows its next second.
    int msecsToNextSecond() const;

private:
    int left() const { return m_limit * 60 - m_seconds; }

    Now m_now;
    int m_limit = 0;
    qint64 m_startMs = 0;
    int m_seconds = 0; // whole seconds passed, up to the limit
    bool m_running = false;
};

// RightCount × 100 / (RightCount + WrongCount); nothing while no keystroke counts.
std::optional<int> accuracy(int right, int wrong);
// Keystrokes (characters) a minute: integer division.
int speed(int right, int minutes);
// 1.5·n rounded to the nearest integer, halves to the even neighbour.
int threeHalves(int n);
int englishScore(int right, int wrong, int minutes);
int chineseScore(int right, int wrong, int minutes);

enum class Test { English, Chinese };
// The score of the test, by englishScore or chineseScore.
int testScore(Test test, int right, int wrong, int minutes);
// Whether a key with these modifiers types its text: not a shortcut (Ctrl, Alt or Meta with
// a key), but AltGr, which Windows reports as Ctrl+Alt.
bool typesText(Qt::KeyboardModifiers modifiers);

} // namespace typing
