// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/typingsession.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace typing {

// Runs one typing test as a sequence of events, then turns the finished test into a record that
// can be checked and run again. take() stamps and stores an event and passes it to the English or
// the Chinese judging, which update the current line, its cells and the shared counts and load a
// new page when the last line is full. The test ends through tick() or through too many wrong
// entries. recordJson and recordFrom carry the events as JSON, replay() feeds them to a new
// Session, and the last functions look only at the record.
Session::Session(Test test, const QString& article, int minutes, Now now)
    : m_test(test), m_clock(minutes, std::move(now))
{
    if (m_test == Test::English) {
        m_english = sourceText(article);
        englishPage();
    } else {
        m_chinese = toGbk(sourceText(article));
        chinesePage();
    }
}

int Session::score() const
{
    if (m_end == End::Caught)
        return 0;
    return testScore(m_test, m_right, m_wrong, m_clock.elapsed());
}

bool Session::take(const Event& event)
{
    if (finished())
        return false;
    // The clock is read once: the replay sees the key at the same time as the window did.
    Event e = event;
    e.ms = m_clock.now();
    // A key that comes after the time ran out, before the window's timer saw it, is too late.
    if (m_clock.upAt(e.ms)) {
        tick();
        return false;
    }
    m_at = e.ms;
    // Stored before it is dispatched, so events that type nothing and the one that ends the test
    // are in the record too, and a replay meets the same sequence.
    m_events.append(e);
    using K = Event::Kind;
    if (m_test == Test::English) {
        switch (e.kind) {
        case K::Backspace:
            // Control codes 8 and 13 stand for the two keys; englishText passes on printable
            // characters only, so typed text cannot produce them.
            englishKey(QChar(8));
            return false;
        case K::Enter:
            englishKey(QChar(13));
            return false;
        case K::Key:
        case K::Commit:
            return englishText(e.text);
        default:
            return false; // caret moves, Delete, Tab, paste, undo: discarded
        }
    }
    // Any key starts the Chinese clock, even one that types nothing, and so does composing.
    startClock();
    switch (e.kind) {
    case K::Backspace:
        chineseBackspace();
        break;
    case K::Key: {
        QString printable;
        for (const QChar c : e.text)
            if (c.isPrint())
                printable.append(c);
        chineseText(printable);
        break;
    }
    case K::Commit:
        chineseText(e.text);
        break;
    default:
        break;
    }
    return false;
}

Tick Session::tick()
{
    if (finished())
        return {};
    const Tick t = m_clock.read();
    if (t.ended)
        timeUp();
    return t;
}

void Session::startClock()
{
    // Uses the event's stamped time, not a new reading, so a replay starts the clock at the same
    // millisecond.
    if (!finished() && !m_clock.running())
        m_clock.startAt(m_at);
}

void Session::beginPage()
{
    ++m_page;
    for (int j = 0; j < lineCount(); ++j) {
        m_text[j].clear();
        m_cells[j].clear();
    }
}

void Session::moveToLine(int line)
{
    m_line = line;
}

void Session::caught()
{
    m_end = End::Caught;
}

void Session::timeUp()
{
    m_end = End::TimeUp;
}

// English: the characters of a key or of the input method, one by one.
bool Session::englishText(const QString& text)
{
    for (const QChar c : text) {
        if (finished())
            return false;
        if (c.unicode() > 150)
            return true; // a byte of a Chinese or full-width character in the original code page
        if (c.isPrint())
            englishKey(c);
    }
    return false;
}

void Session::englishKey(QChar key)
{
    if (finished())
        return;
    if (m_line == 1)
        startClock();
    if (key == QChar(13))
        return;
    QString& text = m_text[m_line - 1];
    const QString& target = m_targetEnglish[m_line - 1];
    QList<Cell>& cells = m_cells[m_line - 1];
    if (key == QChar(8)) {
        if (!text.isEmpty()) {
            const int p = int(text.size()) + 1;
            // Judges the last character again to find which count it went into. With 3 characters
            // p is 4, the character sits at position 3 and its cell is cells[2].
            if (englishMatches(target, p - 1, text.at(p - 2)))
                --m_right;
            else
                --m_wrong;
            cells[p - 2] = {target.mid(p - 2, 1), kUntyped, false};
            text.chop(1);
            ++m_judged;
        }
        // The input goes back only from an empty line, so the lines after the current one are
        // always empty and englishNextLine lands on a blank one.
        if (m_line > 1 && m_text[m_line - 1].isEmpty())
            moveToLine(m_line - 1);
        return;
    }
    if (text.size() >= kEnglishLine) {
        // Back in a full line to correct its end: the next character belongs to the next line.
        englishNextLine();
        englishKey(key);
        return;
    }
    const int p = int(text.size()) + 1;
    const bool right = englishMatches(target, p, key);
    (right ? m_right : m_wrong) += 1;
    cells[p - 1] = {target.mid(p - 1, 1), right ? kRight : kWrong, false};
    text.append(key);
    ++m_judged;
    // m_wrong is net of what was taken back, so the 201st wrong character still standing ends the
    // test; returning here leaves the line and page as they are.
    if (m_wrong > kEnglishCheat) {
        caught();
        return;
    }
    if (text.size() >= kEnglishLine)
        englishNextLine();
}

void Session::englishNextLine()
{
    moveToLine(m_line % 5 + 1);
    if (m_line == 1)
        englishPage();
}

void Session::englishPage()
{
    beginPage();
    for (int j = 0; j < 5; ++j)
        m_targetEnglish[j] = englishLine(m_english, m_lineCursor + j);
    m_lineCursor += 4; // each page begins with the last line of the one before
    for (int j = 0; j < 5; ++j) {
        // All 50 cells exist even when the target is shorter, because englishKey also writes cells
        // past the target's end, as wrong.
        m_cells[j] = QList<Cell>(kEnglishLine);
        for (int k = 0; k < m_targetEnglish[j].size(); ++k)
            m_cells[j][k] = {m_targetEnglish[j].mid(k, 1), kUntyped, false};
    }
}

// Chinese: what the input method committed, spread over the lines as it fits.
void Session::chineseText(const QString& committed)
{
    QString rest = committed;
    while (!rest.isEmpty() && !finished()) {
        // Remembered because chineseChange moves on by itself when a line reaches 64 bytes. With
        // 62 bytes used and three two-byte characters left, one fills the line and the other two
        // go to the next; with 63 used none fits, and the call at the end of the loop moves on.
        const int line = m_line;
        QString& text = m_text[line - 1];
        const int used = int(toGbk(text).size());
        const int n = fittingChars(rest, kChineseLine - used);
        if (n > 0) {
            text.append(rest.left(n));
            rest.remove(0, n);
            chineseChange();
        } else if (used == 0) {
            return; // nothing could ever hold it
        }
        // What does not fit goes on in the next line.
        if (!rest.isEmpty() && !finished() && m_line == line)
            chineseNextLine();
    }
}

void Session::chineseBackspace()
{
    if (finished())
        return;
    QString& text = m_text[m_line - 1];
    if (!text.isEmpty()) {
        // One character, as the input line takes it back: both halves of a surrogate pair.
        qsizetype n = 1;
        if (text.size() >= 2 && text.back().isLowSurrogate() &&
            text.at(text.size() - 2).isHighSurrogate())
            n = 2;
        text.chop(n);
        chineseChange();
        if (finished())
            return;
    }
    if (m_line > 1 && m_text[m_line - 1].isEmpty()) {
        moveToLine(m_line - 1);
        // The reference must belong to the current line; left as it was, the next change would
        // judge the earlier line's pairs again.
        m_reference = toGbk(m_text[m_line - 1]);
    }
}

// Judges the line against m_reference, then adopts it as the new reference unless a byte still
// waits. With `ab` judged, taking back b leaves one byte and is ignored; taking back a then leaves
// the line two bytes short of the reference, and the pair is taken back once.
void Session::chineseChange()
{
    const QByteArray now = toGbk(m_text[m_line - 1]);
    const QByteArray& target = m_targetChinese[m_line - 1];
    const Change c = judgeChange(m_reference, now, target);
    if (!c.ignored) {
        m_right += c.right;
        m_wrong += c.wrong;
        QList<Cell>& cells = m_cells[m_line - 1];
        for (const Change::Cell& cell : c.cells) {
            if (cells.size() < cell.cell)
                cells.resize(cell.cell);
            cells[cell.cell - 1] = {chineseCell(target, cell.cell), cell.colour, false};
        }
        m_reference = now;
        ++m_judged;
        if (m_wrong > kChineseCheat) {
            caught();
            return;
        }
    }
    if (now.size() > kChineseLine - 1)
        chineseNextLine();
}

void Session::chineseNextLine()
{
    if (m_line == 3)
        chinesePage();
    moveToLine(m_line % 3 + 1);
    m_reference = toGbk(m_text[m_line - 1]);
}

void Session::chinesePage()
{
    beginPage();
    for (int j = 0; j < 3; ++j)
        m_targetChinese[j] = chineseLine(m_chinese, m_lineCursor + j);
    m_lineCursor += 3;
    for (int j = 0; j < 3; ++j) {
        m_cells[j] = QList<Cell>(kChineseLine / 2);
        // The condition gives an odd last byte a cell of its own: 5 bytes make three cells, 64
        // make 32.
        for (int k = 1; 2 * k - 1 <= m_targetChinese[j].size(); ++k)
            m_cells[j][k - 1] = {chineseCell(m_targetChinese[j], k), kUntyped, false};
    }
    m_reference.clear();
}

// The record.

namespace {

const QString kTest = u"test"_s;
const QString kToken = u"token"_s;
const QString kText = u"textSha256"_s;
const QString kEvents = u"events"_s;
const QString kEnd = u"end"_s;
const QString kEndMs = u"endMs"_s;
constexpr qsizetype kMaxEvents = 500000;

QString testName(Test t)
{
    return t == Test::English ? u"english"_s : u"chinese"_s;
}

QString endName(End e)
{
    return e == End::TimeUp ? u"time"_s : e == End::Caught ? u"caught"_s : u"open"_s;
}

bool isKind(QChar c)
{
    // These letters must match the values of Event::Kind, since recordFrom casts an accepted
    // letter straight to it.
    return QStringView(u"kbeoci").contains(c);
}

// Keys a person presses (a commit is the key that chose the words).
bool isKey(Event::Kind k)
{
    return k != Event::Kind::Compose;
}

} // namespace

QByteArray articleDigest(const QString& article)
{
    return QCryptographicHash::hash(article.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QJsonObject recordJson(const Record& r)
{
    QJsonArray events;
    for (const Event& e : r.events) {
        QJsonArray one{double(e.ms), QString(QLatin1Char(char(e.kind)))};
        if (!e.text.isEmpty())
            one.append(e.text);
        events.append(one);
    }
    return {{kTest, testName(r.test)},
            {kToken, r.token},
            {kText, QString::fromLatin1(r.textSha256)},
            {kEvents, events},
            {kEnd, endName(r.end)},
            {kEndMs, double(r.endMs)}};
}

Record recordFrom(const QJsonObject& o, QString* error)
{
    error->clear();
    Record r;
    const QString bad = u"交来的打字记录不完整，没有评分。"_s;
    const QString test = o.value(kTest).toString();
    const QString end = o.value(kEnd).toString();
    if ((test != u"english" && test != u"chinese") || (end != u"time" && end != u"caught") ||
        !o.value(kEvents).isArray() || !o.value(kEndMs).isDouble()) {
        *error = bad;
        return {};
    }
    r.test = test == u"english" ? Test::English : Test::Chinese;
    r.token = o.value(kToken).toString();
    r.textSha256 = o.value(kText).toString().toLatin1();
    r.end = end == u"time" ? End::TimeUp : End::Caught;
    r.endMs = qint64(o.value(kEndMs).toDouble());
    // Far more than a day's test of a person's keys: a record is replayed on the service.
    if (o.value(kEvents).toArray().size() > kMaxEvents) {
        *error = bad;
        return {};
    }
    qint64 last = 0;
    for (const QJsonValue& v : o.value(kEvents).toArray()) {
        const QJsonArray a = v.toArray();
        const QString kind = a.at(1).toString();
        // A time that is not a number becomes -1, which is below `last` and so fails the order
        // test. Equal times pass.
        const double ms = a.at(0).toDouble(-1);
        // In order, within the test, each of a known kind and with at most a line's text.
        if (a.size() < 2 || a.size() > 3 || kind.size() != 1 || !isKind(kind.at(0)) ||
            ms < last || ms > r.endMs || a.at(2).toString().size() > 256) {
            *error = bad;
            return {};
        }
        last = qint64(ms);
        r.events.append({qint64(ms), Event::Kind(kind.at(0).toLatin1()), a.at(2).toString()});
    }
    if (r.endMs < 0 || r.endMs > 24LL * 3600 * 1000 + 60000) {
        *error = bad;
        return {};
    }
    return r;
}

// Feeds the record to a new Session whose clock returns `now`; setting it before each take() makes
// the session stamp the event with its recorded time. The end, counts and score come from the
// session, not from r.end.
Replay replay(const Record& r, const QString& article, int minutes)
{
    qint64 now = 0;
    Session s(r.test, article, minutes, [&now] { return now; });
    for (const Event& e : r.events) {
        now = e.ms;
        s.take(e);
        if (s.finished())
            break;
    }
    // No event ended the test, so the clock is moved to endMs and read once; if the limit is not
    // reached by then, complete stays false and the score 0.
    if (!s.finished()) {
        now = r.endMs;
        s.tick();
    }
    Replay out;
    out.complete = s.finished();
    out.end = s.end();
    out.right = s.right();
    out.wrong = s.wrong();
    // Stays 0 when the test ended as caught, because nothing has read the clock by then.
    out.minutes = s.clock().elapsed();
    out.score = s.finished() ? s.score() : 0;
    const QString unit = r.test == Test::English ? u"键"_s : u"字"_s;
    out.lines << u"正确 %1 %2, 错误 %3 %2"_s.arg(out.right).arg(unit).arg(out.wrong);
    if (out.end == End::Caught)
        out.lines << u"错误超过 %1 %2：按乱按处理，0 分"_s
                         .arg(r.test == Test::English ? kEnglishCheat : kChineseCheat)
                         .arg(unit);
    else
        out.lines << u"时间 %1 分钟, 速度 %2 %3/分钟, 正确率 %4%"_s.arg(out.minutes)
                         .arg(speed(out.right, out.minutes))
                         .arg(unit)
                         .arg(accuracy(out.right, out.wrong).value_or(0))
                  << u"得分 %1"_s.arg(out.score);
    return out;
}

QStringList paceFlags(const QList<Event>& events, const PaceBounds& bounds)
{
    QList<qint64> keys;
    for (const Event& e : events)
        if (isKey(e.kind))
            keys.append(e.ms);
    QStringList flags;
    // More than keysPerSecond a second, held over heldSeconds.
    const qint64 window = qint64(bounds.heldSeconds) * 1000;
    const qsizetype most = qsizetype(bounds.keysPerSecond) * bounds.heldSeconds;
    // i trails j so that keys i to j lie less than the window apart, which needs keys in time
    // order and a window above 0. With 15 keys a second over 10 seconds, `most` is 150 and the
    // 151st key within the window raises the flag, once.
    for (qsizetype i = 0, j = 0; j < keys.size(); ++j) {
        while (keys.at(j) - keys.at(i) >= window)
            ++i;
        if (j - i + 1 > most) {
            flags << u"%1 秒内按了 %2 键以上（每秒超过 %3 键）"_s.arg(bounds.heldSeconds)
                         .arg(most)
                         .arg(bounds.keysPerSecond);
            break;
        }
    }
    // Keys a program sends come exactly as far apart, a person's never do for long.
    int same = 1;
    for (qsizetype k = 2; k < keys.size(); ++k) {
        // `same` counts equal gaps in a row, so the keys are one more: at 0, 100 and 200 ms it is
        // 2 for three keys. A limit of 50 keys thus needs 49 equal gaps.
        same = keys.at(k) - keys.at(k - 1) == keys.at(k - 1) - keys.at(k - 2) ? same + 1 : 1;
        if (same + 1 >= bounds.sameIntervalKeys) {
            flags << u"连续 %1 键的间隔完全相同"_s.arg(bounds.sameIntervalKeys);
            break;
        }
    }
    return flags;
}

QString recordSummary(const Record& r)
{
    int keys = 0;
    int commits = 0;
    for (const Event& e : r.events) {
        keys += isKey(e.kind);
        commits += e.kind == Event::Kind::Commit;
    }
    // 600000 ms and 1234 keys read as 10.0 minutes and 123 keys a minute; a record of zero length
    // skips the average, which would divide by zero.
    const double minutes = double(r.endMs) / 60000.0;
    QString s = u"%1 键, %2 分钟"_s.arg(keys).arg(minutes, 0, 'f', 1);
    if (minutes > 0)
        s += u", 平均每分钟 %1 键"_s.arg(qRound(keys / minutes));
    if (commits > 0)
        s += u", 输入法上屏 %1 次"_s.arg(commits);
    if (r.end == End::Caught)
        s += u", 乱按结束"_s;
    return s;
}

} // namespace typing
