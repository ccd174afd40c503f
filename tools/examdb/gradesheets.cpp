// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/gradesheets.h"

#include "admin/handingrading.h"
#include "core/sql.h"
#include "examdb/commands.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace examdb {

namespace {

// Grades the spreadsheet hand-ins that are waiting and, with --watch, goes on grading new ones
// inside a Qt event loop until a signal ends it. The signal handler and the loop share only this
// flag: the handler sets it, and a timer in gradeSheets polls it. The first pass and the watcher
// both print through report, so their result lines look the same.
std::atomic<bool> g_interrupted{false};

extern "C" void interrupt(int)
{
    g_interrupted = true;
}

void report(QTextStream& out, qint64 hid, const QString& studentId, int total)
{
    out << hid << '\t' << studentId << '\t' << total << '\n';
    // Flushed after each line so that a reader on a pipe sees a result at once during a long
    // watch.
    out.flush();
}

} // namespace

int gradeSheets(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const bool watch = args == QStringList{QStringLiteral("--watch")};
    if (!args.isEmpty() && !watch) {
        err << s("用法: examdb grade sheets [--watch]\n");
        return Usage;
    }
    int graded = 0, failed = 0;
    for (qint64 hid : admin::sheets::waitingHandIns()) {
        try {
            // An empty result counts as neither graded nor failed and prints no line.
            if (const auto g = admin::sheets::gradeHandIn(hid)) {
                ++graded;
                report(out, g->hid, g->studentId, g->total);
            }
        } catch (const core::Failure& f) {
            ++failed;
            err << s("表格交卷 %1 没有评分: %2\n").arg(hid).arg(f.text());
        }
    }
    out << s("已评分 %1 份表格交卷\n").arg(graded);
    out.flush();
    if (!watch)
        return failed ? DatabaseError : Ok;

    out << s("等待新的表格交卷, 按 Ctrl+C 结束\n");
    out.flush();
    g_interrupted = false;
    const auto oldInt = std::signal(SIGINT, interrupt);
    const auto oldTerm = std::signal(SIGTERM, interrupt);
    admin::sheets::HandInWatch watcher;
    QObject::connect(
        &watcher, &admin::sheets::HandInWatch::graded,
        [&out](qint64 hid, const QString& sid, int total) { report(out, hid, sid, total); });
    QObject::connect(&watcher, &admin::sheets::HandInWatch::failed,
                     [&err](qint64 hid, const QString& text) {
                         err << s("表格交卷 %1 没有评分: %2\n").arg(hid).arg(text);
                         err.flush();
                     });
    QEventLoop loop;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, &loop, [&loop] {
        if (g_interrupted)
            loop.quit();
    });
    // The handler only sets the flag, so the loop ends up to about 100 ms after the signal.
    stop.start(100);
    watcher.start();
    loop.exec();
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    return Ok;
}

} // namespace examdb
