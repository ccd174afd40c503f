// SPDX-License-Identifier: GPL-3.0-or-later
// One keystroke of the English typing test and one committed three-character phrase of the
// Chinese test, each handled and painted (offscreen), over many pages; median and p99 of the
// time the user-interface thread spends on it, and p99 of the wall time, which on a busy
// machine also holds the time other processes had the processor.
#include "ffingering.h"
#include "fuchinese.h"
#include "net/service.h"
#include "support/dialogscript.h"
#include "support/testdb.h"
#include "support/testservice.h"
#include "typingedit.h"
#include "rules/typingrules.h"
#include "stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

namespace {

constexpr int kKeystrokes = 4000;
constexpr int kCommits = 1500;

QString englishText()
{
    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    QString t;
    while (t.size() < 3000)
        t += words;
    return t;
}

// 1,500 characters drawn from 400 different ones, about what a typing text of that length
// has: most pages then show characters the font has already drawn once.
QString chineseText()
{
    QString t;
    for (int i = 0; i < 1500; ++i)
        t += QChar(0x4e00 + ((i * 7919) % 400) * 11);
    return t;
}

void setUp()
{
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("nowExam"), QStringLiteral("期末")},
                          {QStringLiteral("nowEnglistText"), QStringLiteral("e")},
                          {QStringLiteral("EnglistTime"), QStringLiteral("600")},
                          {QStringLiteral("nowChineseText"), QStringLiteral("c")},
                          {QStringLiteral("ChineseTime"), QStringLiteral("600")},
                          {QStringLiteral("nowgrade"), QStringLiteral("高一")},
                          {QStringLiteral("nowClass"), QStringLiteral("1班")},
                          {QStringLiteral("begintest"), QStringLiteral("开始")}});
    const QString insert =
        QStringLiteral("insert into article (tType, tName, tText) values (:t, :n, :x)");
    testdb::exec(insert, {{QStringLiteral("t"), QStringLiteral("Englist")},
                          {QStringLiteral("n"), QStringLiteral("e")},
                          {QStringLiteral("x"), englishText()}});
    testdb::exec(insert, {{QStringLiteral("t"), QStringLiteral("Chinese")},
                          {QStringLiteral("n"), QStringLiteral("c")},
                          {QStringLiteral("x"), chineseText()}});
}

// The line with the focus and its index among the window's input lines.
template <class Lines> int currentLine(const Lines& lines)
{
    for (int j = 0; j < int(lines.size()); ++j)
        if (lines[j]->isEnabled())
            return j;
    return -1;
}

// Microseconds of processor time of this thread (wall time where there is no such clock).
double threadMicros()
{
#ifdef Q_OS_UNIX
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
#else
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return double(since.nsecsElapsed()) / 1e3;
#endif
}

struct Samples
{
    std::vector<double> cpu;
    std::vector<double> wall;
};

// Times one step: handling and painting.
template <class Step> void measure(Samples& s, Step&& step)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadMicros();
    step();
    QApplication::processEvents(); // paints what changed
    s.cpu.push_back(threadMicros() - cpu);
    s.wall.push_back(double(wall.nsecsElapsed()) / 1e3);
}

void report(const char* name, const Samples& s)
{
    std::printf("%s.median: %.1f\n", name, bench::percentile(s.cpu, 0.5));
    std::printf("%s.p99: %.1f\n", name, bench::percentile(s.cpu, 0.99));
    std::printf("%s.p99-wall: %.1f\n", name, bench::percentile(s.wall, 0.99));
}

Samples english(client::ClientContext& context, QProgressBar& bar, QPushButton& button)
{
    client::Ffingering w(context, {&bar, &button});
    if (!w.start())
        return {};
    w.resize(1024, 700);
    w.show();
    QApplication::processEvents();
    Samples s;
    for (int i = 0; i < kKeystrokes; ++i) {
        const int j = currentLine(w.EditLine);
        client::TypingEdit* line = w.EditLine[j];
        const QChar c = w.PageLines[j].at(line->text().size());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        measure(s, [&] {
            QApplication::sendEvent(line, &press);
            QApplication::sendEvent(line, &release);
        });
    }
    if (w.WrongCount != 0 || w.RightCount != kKeystrokes)
        std::fprintf(stderr, "typing: English counts %d/%d\n", w.RightCount, w.WrongCount);
    w.TimerSum->stop();
    return s;
}

Samples chinese(client::ClientContext& context, QProgressBar& bar, QPushButton& button)
{
    client::FUChinese w(context, {&bar, &button});
    if (!w.start())
        return {};
    w.resize(1024, 700);
    w.show();
    QApplication::processEvents();
    Samples s;
    for (int i = 0; i < kCommits; ++i) {
        const int j = currentLine(w.RichEditInput);
        client::TypingEdit* line = w.RichEditInput[j];
        const QString target = typing::fromGbk(w.PageLines[j]);
        QString phrase = target.mid(line->text().size(), 3);
        if (phrase.size() < 3) { // the rest of the line and the start of the next
            const QByteArray next =
                j < 2 ? w.PageLines[j + 1]
                      : typing::chineseLine(typing::toGbk(typing::sourceText(chineseText())),
                                            w.LineCursor);
            phrase += typing::fromGbk(next).left(3 - phrase.size());
        }
        QInputMethodEvent e;
        e.setCommitString(phrase);
        measure(s, [&] { QApplication::sendEvent(line, &e); });
    }
    if (w.WrongCount != 0 || w.RightCount != 3 * kCommits)
        std::fprintf(stderr, "typing: Chinese counts %d/%d\n", w.RightCount, w.WrongCount);
    w.TimerSum->stop();
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qputenv("EXAM_TEST_BACKEND", "sqlite");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "typing: %s\n", qPrintable(why));
        return 1;
    }
    setUp();
    // The windows ask the service for their text and time, as a station's do.
    testservice::start();
    net::Service::instance().configure(core::Settings::load(), QStringLiteral("student"));
    client::ClientContext context;
    context.ClassroomKey = QStringLiteral("lab1");
    context.ExamName = QStringLiteral("期末");
    // A student logged in here: the service begins a test only for him.
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1,
                                       QStringLiteral("王"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, loginIP) "
                                "values (:s, '期末', '127.0.0.1')"),
                 {{QStringLiteral("s"), sid}});
    context.StudentId = QString::number(sid);
    QProgressBar bar;
    QPushButton button;
    DialogScript dialogs;

    const Samples keys = english(context, bar, button);
    const Samples commits = chinese(context, bar, button);
    if (keys.cpu.empty() || commits.cpu.empty()) {
        std::fprintf(stderr, "typing: a test did not start\n");
        return 1;
    }
    report("typing-keystroke.us", keys);
    report("typing-commit.us", commits);
    testservice::stop();
    testdb::tearDown();
    return 0;
}
