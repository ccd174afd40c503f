// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/typingrules.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace typing {

// One thing the student did in a typing window, as the window took it, at its time on the
// test's monotonic clock (ms since the text was shown).
struct Event
{
    enum class Kind : char {
        Key = 'k',       // a key that types `text`
        Backspace = 'b', // a plain backspace
        Enter = 'e',     // Return or Enter
        Other = 'o',     // any other key (a caret move, Delete, a shortcut)
        Compose = 'c',   // the input method's text being composed changed
        Commit = 'i',    // the input method committed `text`
    };
    qint64 ms = 0;
    Kind kind = Kind::Other;
    QString text;

    bool operator==(const Event&) const = default;
};

// How a test ended.
enum class End { Running, TimeUp, Caught };

// A typing test as its rules run it, without a window: the pages of target lines, what the
// input lines hold, the counts, the clock and the end. The window shows it; the exam service
// replays the window's record of events through it and so reaches the same counts and score.
class Session
{
public:
    struct Cell
    {
        QString text;
        Rgb colour = 0;
        bool blank = true; // white, nothing on it

        bool operator==(const Cell&) const = default;
    };

    // `now` is the clock the test runs on; take() stamps each event with its reading.
    Session(Test test, const QString& article, int minutes, Now now);

    Test test() const { return m_test; }
    int lineCount() const { return m_test == Test::English ? 5 : 3; }
    int line() const { return m_line; } // the input line that takes keys, from 1
    const QString& lineText(int index) const { return m_text.at(index); } // from 0
    // Cells of target line `index` (from 0); a page's lines start all untyped.
    const QList<Cell>& cells(int index) const { return m_cells.at(index); }
    int page() const { return m_page; } // counts the pages, from 1

    int right() const { return m_right; }
    int wrong() const { return m_wrong; }
    // Counts how often the counts were judged (a window shows them anew each time).
    int judged() const { return m_judged; }
    int lineCursor() const { return m_lineCursor; }
    const QString& englishTarget(int index) const { return m_targetEnglish.at(index); }
    const QByteArray& chineseTarget(int index) const { return m_targetChinese.at(index); }
    Clock& clock() { return m_clock; }
    const Clock& clock() const { return m_clock; }
    End end() const { return m_end; }
    bool finished() const { return m_end != End::Running; }
    // The score: testScore at the time's end, 0 for the cheating rule.
    int score() const;

    // Takes what the student did; nothing once the test has ended. A test whose time ran out
    // before `e` ends first. English: true when the text held a Chinese or full-width
    // character, which ends the text there (the window tells the student).
    bool take(const Event& e);
    // Reads the clock: the test ends when its time is up. The window calls it each second.
    Tick tick();

    // The events taken so far, in order.
    const QList<Event>& events() const { return m_events; }

private:
    void startClock();
    void beginPage();
    void moveToLine(int line);
    void caught();
    void timeUp();

    bool englishText(const QString& text);
    void englishKey(QChar key);
    void englishNextLine();
    void englishPage();

    void chineseText(const QString& committed);
    void chineseBackspace();
    void chineseChange();
    void chineseNextLine();
    void chinesePage();

    Test m_test;
    Clock m_clock;
    QString m_english; // the source text
    QByteArray m_chinese; // the source text in GBK
    int m_lineCursor = 0;
    int m_line = 1;
    int m_page = 0;
    std::array<QString, 5> m_targetEnglish;
    std::array<QByteArray, 3> m_targetChinese;
    std::array<QString, 5> m_text;
    std::array<QList<Cell>, 5> m_cells;
    QByteArray m_reference; // Chinese: the line as last judged
    int m_right = 0;
    int m_wrong = 0;
    int m_judged = 0;
    qint64 m_at = 0; // the time of the event being taken
    End m_end = End::Running;
    QList<Event> m_events;
};

// What a station sends at the end: the events, how the window saw the test end and when, and
// the text it was given (its SHA-256), for the service to replay.
struct Record
{
    Test test = Test::English;
    QString token; // the service's, from the start of the test
    QByteArray textSha256; // hex, of the article as the service gave it
    QList<Event> events;
    End end = End::Running;
    qint64 endMs = 0;
};

QByteArray articleDigest(const QString& article);
QJsonObject recordJson(const Record& r);
// Empty *error when the record is well formed; otherwise why not, for the student.
Record recordFrom(const QJsonObject& o, QString* error);

// The replay of a record over the article the service gave: the counts, the score, the end.
struct Replay
{
    bool complete = false; // the test ended by `endMs`, as the record says
    End end = End::Running;
    int right = 0;
    int wrong = 0;
    int minutes = 0;
    int score = 0;
    QStringList lines; // the grading as the teacher reads it
};
Replay replay(const Record& r, const QString& article, int minutes);

// Why a record looks unlike a person's typing; nothing when it does not.
struct PaceBounds
{
    int keysPerSecond = 15;  // held for
    int heldSeconds = 10;
    int sameIntervalKeys = 50; // this many keys in a row exactly as far apart
};
QStringList paceFlags(const QList<Event>& events, const PaceBounds& bounds);

// "1234 键, 10 分钟, 平均每分钟 123 键, 输入法上屏 5 次".
QString recordSummary(const Record& r);

} // namespace typing
