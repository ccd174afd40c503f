// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the values of a 10,000 x 10 .xlsx. Prints xlsx-read-10k.s (best of three) and
// xlsx-read-10k.peak-mb (peak resident memory of a process that only reads).
#include "core/workbook/workbook.h"
#include "core/workbook/writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace core;

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 10;

// Reads the file once and returns the seconds taken, or -1 when a value is wrong.
double readOnce(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const Workbook wb = Workbook::open(path);
    qsizetype chars = 0;
    for (int r = 1; r <= wb.lastRow(); ++r) {
        for (int c = 1; c <= wb.lastColumn(); ++c)
            chars += wb.value(r, c).size();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!wb.isOpen() || wb.lastRow() != kRows ||
        wb.value(kRows, kColumns) != QStringLiteral("末行"))
        return -1;
    return chars > 0 ? seconds : -1;
}

int reader(const QString& path)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double s = readOnce(path);
        if (s < 0) {
            std::fprintf(stderr, "bench_xlsx_read: wrong values read\n");
            return 1;
        }
        best = std::min(best, s);
    }
    std::printf("xlsx-read-10k.s: %.3f\n", best);
#ifdef Q_OS_LINUX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("xlsx-read-10k.peak-mb: %.1f\n", usage.ru_maxrss / 1024.0);
#endif
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--read") == 0)
        return reader(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("10k.xlsx"));
    WorkbookWriter w;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            if (c % 2)
                w.setNumber(r, c, r * 10.5 + c);
            else
                w.setText(r, c, QStringLiteral("学生%1-%2").arg(r).arg(c));
        }
    }
    w.setText(kRows, kColumns, QStringLiteral("末行"));
    QString error;
    if (!w.save(path, &error)) {
        std::fprintf(stderr, "bench_xlsx_read: %s\n", qPrintable(error));
        return 1;
    }
    // A process of its own, so the peak memory is the reader's and not the writer's.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), path});
    child.waitForFinished(-1);
    return child.exitCode();
}
