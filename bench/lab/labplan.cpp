// SPDX-License-Identifier: GPL-3.0-or-later
#include "labplan.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lab {

namespace {

// Turns a seed into everything a simulated student does. makePlan has one Student answer the
// questions in turn, producing actions with relative waits, then scales those waits to the paper's
// length and merges in the other four tests by time. Student draws from a single random sequence,
// so adding, dropping or reordering a draw changes what follows it. The choices made through mix
// depend only on their arguments and can be asked for in any order. typingRecord plays such a
// choice through a typing session under a simulated clock.
const QString kLetters = QStringLiteral("ABCD");

// How long a student takes over each kind of action, in units the plan stretches to fit.
constexpr double kClick = 1.0;
constexpr double kRead = 1.5; // before the first action of a question
constexpr double kKey = 0.12;

struct Action
{
    double wait = 0; // units before it
    Step step;
};

class Student
{
public:
    explicit Student(quint32 seed) : m_random(seed) {}

    // The remainder runs from 0 to 99, so 70 is true for 0 to 69.
    bool chance(int percent) { return int(m_random() % 100) < percent; }
    // Gives 0 to n - 1; n must be above zero.
    int below(int n) { return int(m_random() % quint32(n)); }

    QString wrongLetter(const QString& key)
    {
        QString letters;
        for (QChar c : kLetters)
            if (!key.contains(c))
                letters.append(c);
        // A key holding all four letters leaves nothing to pick, hence the fixed A.
        return letters.isEmpty() ? QStringLiteral("A")
                                 : QString(letters.at(below(int(letters.size()))));
    }

    // The letters ticked one by one, each click leaving the ticked set as the paper stores it.
    void tickInTurn(const QString& letters, const QString& eid, QList<Action>* out)
    {
        QString order = letters;
        std::shuffle(order.begin(), order.end(), m_random);
        QString ticked;
        for (QChar c : std::as_const(order)) {
            ticked.append(c);
            Step s;
            s.kind = Step::Choice;
            s.eid = eid;
            s.choice = client::paper::multipleAnswer(ticked);
            out->append({kClick * 0.4, s});
        }
    }

    void answer(const client::paper::Question& q, QList<Action>* out)
    {
        const qsizetype first = out->size();
        switch (q.type) {
        case client::paper::Type::Single:
        case client::paper::Type::TrueFalse: {
            const bool tf = q.type == client::paper::Type::TrueFalse;
            const auto other = [&](const QString& key) {
                return tf ? (key == u"T" ? QStringLiteral("F") : QStringLiteral("T"))
                          : wrongLetter(key);
            };
            const QString finalAnswer = chance(70) ? q.answer : other(q.answer);
            Step s;
            s.kind = Step::Choice;
            s.eid = q.eid;
            if (chance(30)) { // a change of mind
                // Differs from the final answer, not necessarily from the key, so a right first
                // click may be changed to a wrong one.
                s.choice = other(finalAnswer);
                out->append({kClick, s});
            }
            s.choice = finalAnswer;
            out->append({kClick, s});
            break;
        }
        case client::paper::Type::Multiple: {
            const int roll = below(100);
            QString letters = q.answer;
            // A one-letter key stays whole, since shortening it would leave no click at all.
            if (roll >= 60 && roll < 80 && q.answer.size() > 1)
                letters = q.answer.left(q.answer.size() - 1); // a run of the key: one point
            else if (roll >= 80)
                letters = q.answer + wrongLetter(q.answer); // one letter too many: nothing
            tickInTurn(letters, q.eid, out);
            break;
        }
        case client::paper::Type::FillIn: {
            const std::array<bool, 4> blanks = client::paper::blanksOf(q);
            // Kept across the blanks, so a step for the second blank still carries the finished
            // text of the first.
            std::array<QString, 4> texts;
            for (int b = 0; b < 4; ++b) {
                if (!blanks[b])
                    continue;
                const QStringList accepted = q.columns[b].split(u'|');
                QString word = chance(75) ? accepted.at(below(int(accepted.size())))
                                          : QStringLiteral("不知道");
                if (chance(20))
                    word = u' ' + word + u' '; // blanks around it are dropped
                const auto key = [&](const QString& text, double wait) {
                    texts[b] = text;
                    Step s;
                    s.kind = Step::Keystroke;
                    s.eid = q.eid;
                    s.texts = texts;
                    out->append({wait, s});
                };
                for (qsizetype i = 1; i <= word.size(); ++i) {
                    // With a slip, 长江 goes through 长, 长x, 长, 长江; a one-character word never gets
                    // one.
                    if (i == 2 && chance(25)) { // a slip, taken back
                        key(word.left(1) + QStringLiteral("x"), kKey);
                        key(word.left(1), kKey);
                    }
                    key(word.left(i), i == 1 ? kClick * 0.5 : kKey);
                }
            }
            break;
        }
        case client::paper::Type::Other:
            break;
        }
        // A question that produced no actions gets no reading time, and the check keeps the index
        // in range.
        if (out->size() > first)
            (*out)[first].wait += kRead;
    }

private:
    std::mt19937 m_random;
};

quint32 mix(quint32 seed, int a, int b)
{
    // Unsigned arithmetic wraps on overflow, so the same three inputs give the same result each
    // time.
    quint32 h = seed * 2654435761u ^ quint32(a) * 40503u ^ quint32(b) * 9973u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return h;
}

} // namespace

QList<Step> makePlan(const QList<client::paper::Question>& paper, quint32 seed, qint64 paperMs,
                     qint64 testsFromMs)
{
    // The same steps whatever order the database gave the rows in.
    QList<client::paper::Question> questions = paper;
    // Compared as numbers, so 9 comes before 10. Equal eids would be left in no fixed order.
    std::sort(questions.begin(), questions.end(),
              [](const auto& a, const auto& b) { return a.eid.toLongLong() < b.eid.toLongLong(); });
    Student student(seed);
    QList<Action> actions;
    for (const client::paper::Question& q : std::as_const(questions))
        student.answer(q, &actions);
    double units = 0;
    for (const Action& a : std::as_const(actions))
        units += a.wait;
    QList<Step> steps;
    double at = 0;
    for (const Action& a : std::as_const(actions)) {
        at += a.wait;
        Step s = a.step;
        // Two waits of 2.5 units over 10000 ms land at 5000 and 10000. Without actions units is
        // zero, but then this loop does not run.
        s.atMs = qint64(at / units * double(paperMs));
        steps.append(s);
    }
    // Keeps the span below from going negative; if testsFromMs is past the paper's end, the tests
    // all start at paperMs.
    const qint64 from = std::min(testsFromMs, paperMs);
    for (Step::Kind k : {Step::English, Step::Chinese, Step::FileTest, Step::SheetTest}) {
        Step s;
        s.kind = k;
        // From 60000 to 360000, a draw of 500 gives 210000.
        s.atMs = from + qint64(student.below(1000)) * (paperMs - from) / 1000;
        steps.append(s);
        s.handIn = true;
        // A typing test's time (a minute in the lab) runs out before its record goes in.
        const bool typed = k == Step::English || k == Step::Chinese;
        // Typing tests go in 62 to just under 76 seconds after their start, the other two 6 to
        // just under 20, so a hand-in can fall after paperMs.
        s.atMs += (typed ? 62000 : 6000) + student.below(14000);
        steps.append(s);
    }
    // Stable, because keystrokes rounded to the same millisecond must keep their typing order.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.atMs < b.atMs; });
    return steps;
}

bool doesFileEntry(quint32 seed, int task, int entry)
{
    // Adding 1 keeps index 0 from cancelling its term in mix.
    return mix(seed, task + 1, entry + 1) % 100 < 75;
}

bool doesSheetTask(quint32 seed, int task)
{
    // The offset keeps these draws apart from the file entries' as long as there are fewer than
    // 100 file tasks.
    return mix(seed, task + 101, 7) % 100 < 65;
}

Typing typing(quint32 seed, bool english)
{
    const quint32 h = mix(seed, english ? 201 : 202, 3);
    Typing t;
    t.right = english ? 40 + int(h % 200) : 20 + int(h % 100);
    // Dropping the low 8 bits makes this count vary apart from the one above; it runs from 0 to
    // 11.
    t.wrong = int((h >> 8) % 12);
    return t;
}

typing::Record typingRecord(quint32 seed, bool english, const QString& article, int minutes,
                            const QString& token)
{
    using typing::Event;
    const Typing t = typing(seed, english);
    qint64 now = 0;
    // The session reads the time through a reference to now, so now must be set before each call
    // that depends on it.
    typing::Session s(english ? typing::Test::English : typing::Test::Chinese, article, minutes,
                      [&now] { return now; });
    const int keys = t.right + t.wrong;
    // The wrong ones spread over the keys.
    const int every = t.wrong > 0 ? std::max(1, keys / t.wrong) : 0;
    for (int k = 0; k < keys && !s.finished(); ++k) {
        now = 1000 + qint64(k) * 50000 / std::max(1, keys);
        const int line = s.line() - 1;
        const qsizetype at = s.lineText(line).size();
        // With 50 keys and 7 wrong, every is 7 and k = 0, 7, ... 42 are wrong; the last test stops
        // k = 49 from becoming an eighth.
        const bool wrong = every > 0 && k % every == 0 && k / every < t.wrong;
        if (english) {
            const QString& target = s.englishTarget(line);
            const QChar want = at < target.size() ? target.at(at) : QChar(u' ');
            s.take({0, Event::Kind::Key, QString(wrong ? (want == u'~' ? u'!' : u'~') : want)});
        } else {
            const QString want = typing::chineseCell(s.chineseTarget(line), int(at) + 1);
            const QString typed = wrong ? (want == u"一" ? u"二"_s : u"一"_s) : want;
            s.take({0, Event::Kind::Compose, {}});
            s.take({0, Event::Kind::Commit, typed});
        }
    }
    // For one minute this is 61500, a full minute and a half second after the first key at 1000
    // and before the earliest hand-in in makePlan. The tick lets the session see that time, so
    // events and end are read after it.
    now = 1000 + qint64(minutes) * 60000 + 500;
    s.tick();
    typing::Record r;
    r.test = s.test();
    r.token = token;
    r.textSha256 = typing::articleDigest(article);
    r.events = s.events();
    r.end = s.end();
    r.endMs = now;
    return r;
}

} // namespace lab
