// SPDX-License-Identifier: GPL-3.0-or-later
// The exam service's grading of what a student did: the replay of a 10-minute English typing
// record at 300 keys a minute, and the file test's grading of a listing of 500 entries.
// Median of many runs each, in milliseconds.
#include "rules/filegrading.h"
#include "rules/typingsession.h"
#include "stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

template <class Work> double medianMs(int runs, Work work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return bench::median(ms);
}

typing::Record typingRecord(const QString& article)
{
    qint64 now = 0;
    typing::Session s(typing::Test::English, article, 10, [&now] { return now; });
    for (int k = 0; !s.finished() && k < 3000; ++k) {
        now = 1000 + qint64(k) * 200; // 300 a minute
        const int line = s.line() - 1;
        const QString& target = s.englishTarget(line);
        const qsizetype at = s.lineText(line).size();
        const QChar want = at < target.size() ? target.at(at) : QChar(u' ');
        // Every twentieth wrong, and taken back.
        if (k % 20 == 0) {
            s.take({0, typing::Event::Kind::Key, QStringLiteral("~")});
            s.take({0, typing::Event::Kind::Backspace, {}});
        }
        s.take({0, typing::Event::Kind::Key, QString(want)});
    }
    now = 1000 + 600000;
    s.tick();
    return {typing::Test::English, QStringLiteral("t"), typing::articleDigest(article),
            s.events(), s.end(), now};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString article;
    while (article.size() < 3000)
        article += QStringLiteral("the quick brown fox jumps over the lazy dog ");
    const typing::Record record = typingRecord(article);
    int score = -1;
    const double typingMs = medianMs(50, [&] { score = typing::replay(record, article, 10).score; });
    if (score <= 0)
        std::fprintf(stderr, "grading: the typing record gave %d\n", score);

    // Ten folders of 49 files each, and ten tasks of ten entries each over them.
    filetask::Listing listing;
    QList<filetask::WinTask> tasks;
    for (int d = 0; d < 10; ++d) {
        listing.append({QStringLiteral("dir%1").arg(d), true, false, 0, {}});
        QStringList entries;
        for (int f = 0; f < 49; ++f) {
            listing.append({QStringLiteral("dir%1/File%2.txt").arg(d).arg(f), false, false, 100,
                            QByteArray(64, 'a')});
            if (f < 10)
                entries << QStringLiteral("dir%1\\file%2.txt").arg(d).arg(f);
        }
        tasks.append({QStringLiteral("题%1").arg(d), QStringLiteral("新建"), {}, {},
                      entries.join(u'|'), 10});
    }
    int total = -1;
    const double fileMs = medianMs(200, [&] {
        total = filetask::gradeAll(tasks, filetask::probeOf(listing)).total;
    });
    if (total != 100)
        std::fprintf(stderr, "grading: the listing gave %d\n", total);

    std::printf("typing-grade.ms: %.2f\n", typingMs);
    std::printf("file-grade.ms: %.2f\n", fileMs);
    return 0;
}
