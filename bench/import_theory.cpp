// SPDX-License-Identifier: GPL-3.0-or-later
// Import of a theory set of 1,000 questions, 100 of them with a JPEG picture of about
// 50 KB, from an .xlsx file into PostgreSQL; and the reading of the workbook and the
// pictures alone. Median of a few runs.
#include "admin/banks.h"
#include "admin/theorybank.h"
#include "core/picture.h"
#include "core/workbook/workbook.h"
#include "core/workbook/writer.h"
#include "support/files.h"
#include "support/testdb.h"
#include "stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kQuestions = 1000;
constexpr int kPictures = 100;

// Noise over a gradient compresses to about 50 KB at this size.
QByteArray picture(int n)
{
    QImage image(370, 280, QImage::Format_RGB888);
    // Seeding from n makes each picture differ from the others yet come out the same on every run.
    QRandomGenerator random(quint32(n + 1));
    for (int y = 0; y < image.height(); ++y) {
        // Rows are fetched one by one because QImage pads them to a multiple of four bytes: 370
        // pixels take 1110 bytes and occupy 1112.
        uchar* line = image.scanLine(y);
        // x counts bytes, three to a pixel, so x / 3 is the column. Both terms stay below 128, so
        // their sum is at most 254 and fits a byte without wrapping.
        for (int x = 0; x < image.width() * 3; ++x)
            line[x] = uchar((x / 3 + y + n) % 128 + random.bounded(128));
    }
    return core::picture::encodeJpeg(image, 80);
}

QString writeSet(const QDir& dir, qint64* pictureBytes)
{
    dir.mkpath(QStringLiteral("img"));
    core::WorkbookWriter book;
    // Row 1 is the heading, which is why question q goes to row q + 2 and readAlone starts at row
    // 2.
    book.setText(1, 2, QStringLiteral("题目"));
    for (int q = 0; q < kQuestions; ++q) {
        const int row = q + 2;
        book.setNumber(row, 1, q + 1);
        book.setText(row, 2, QStringLiteral("第 %1 题：下列说法正确的是哪一项？").arg(q + 1));
        for (int c = 3; c <= 6; ++c)
            book.setText(row, c, QStringLiteral("选项 %1-%2").arg(q).arg(c));
        book.setText(row, 7, QStringLiteral("B"));
        book.setNumber(row, 8, 1);
        book.setNumber(row, 9, q % 4);
        // With 1000 questions and 100 pictures every tenth question gets one: q = 990 gives n =
        // 99, the last. kPictures must divide kQuestions evenly for the count to come out right.
        if (q % (kQuestions / kPictures) == 0) {
            const int n = q / (kQuestions / kPictures);
            const QByteArray jpeg = picture(n);
            *pictureBytes += jpeg.size();
            writeFile(dir.filePath(QStringLiteral("img/p%1.jpg").arg(n)), jpeg);
            // The cell holds a path relative to the workbook, written with a backslash, while the
            // file was saved with a slash. Turning one into the other is left to
            // admin::banks::resolve.
            book.setText(row, 10, QStringLiteral("img\\p%1.jpg").arg(n));
        }
    }
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    QString error;
    if (!book.save(path, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

// What the import reads before it writes: the sheet's cells and each picture, decoded.
int readAlone(const QString& path)
{
    const core::Workbook sheet = core::Workbook::openValues(path);
    const QString folder = admin::banks::setSource(path).folder;
    int pictures = 0;
    // The first row without a title ends the sheet. Here that is row 1002, after the last question
    // in row 1001.
    for (int row = 2; !sheet.value(row, 2).isEmpty(); ++row) {
        // The values are dropped; they are fetched only so that their reading counts in the time.
        for (int c = 3; c <= 9; ++c)
            sheet.value(row, c);
        const QString cell = sheet.value(row, 10);
        if (cell.isEmpty())
            continue;
        QFile f(admin::banks::resolve(folder, cell));
        // A picture that cannot be opened or decoded is merely not counted. The caller notices by
        // comparing the total with kPictures.
        if (f.open(QIODevice::ReadOnly) && core::picture::decodeJpeg(f.readAll()).ok())
            ++pictures;
    }
    return pictures;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("EXAM_TEST_BACKEND", "postgres");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "import-theory: %s\n", qPrintable(why));
        return 1;
    }
    // Holds the workbook and its pictures and deletes them when it goes out of scope, so it must
    // outlive every run.
    QTemporaryDir dir;
    qint64 pictureBytes = 0;
    const QString path = writeSet(QDir(dir.path()), &pictureBytes);
    // Goes to standard error, so that standard output carries nothing but the figures.
    std::fprintf(stderr, "import-theory: %d pictures of %lld KB on average\n", kPictures,
                 pictureBytes / kPictures / 1024);

    std::vector<double> read, pg;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        if (readAlone(path) != kPictures) {
            std::fprintf(stderr, "import-theory: pictures not read\n");
            return 1;
        }
        read.push_back(double(t.nsecsElapsed()) / 1e9);

        t.restart();
        const admin::banks::ImportOutcome outcome = admin::banks::importTheory(path);
        pg.push_back(double(t.nsecsElapsed()) / 1e9);
        // An import that ends well but stores fewer than 1000 questions counts as a failure too.
        if (outcome.kind != admin::banks::ImportOutcome::Imported || outcome.stored != kQuestions) {
            std::fprintf(stderr, "import-theory: %s\n", qPrintable(outcome.message));
            return 1;
        }
        // Takes the set out again, under the workbook's base name, so that every run imports into
        // a bank without it. The time was taken before, so the deletion is not part of it.
        admin::banks::deleteSet(admin::banks::Bank::Theory, QStringLiteral("bench"));
    }
    std::printf("import-theory-1000.pg.s: %.3f\n", bench::median(pg));
    std::printf("import-theory-1000.read.s: %.3f\n", bench::median(read));
    testdb::tearDown();
    return 0;
}
