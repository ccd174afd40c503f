// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/picture.h"
#include "core/text.h"
#include "core/workbook/writer.h"
#include "support/files.h"
#include "support/sheets.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QVariant>

// Bank workbooks and pictures written by the tests. A row lists the cells from column 1;
// a double becomes a number cell, an empty text no cell at all.
namespace bankfixtures {

using core::s;

inline QString writeSheet(const QString& path, const QList<QVariantList>& rows)
{
    return testsheets::write(path, {QString(), s("标题")}, rows);
}

inline QByteArray jpeg(int hue = 0)
{
    QImage image(40, 30, QImage::Format_RGB888);
    image.fill(QColor::fromHsv(hue % 360, 200, 200));
    return core::picture::encodeJpeg(image);
}

// Writes bytes to `path`, making its folders.
inline QString put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!writeFile(path, bytes))
        qFatal("fixture: cannot write %s", qPrintable(path));
    return path;
}

// A small workbook whose A1 holds `text`, as the bytes of its file.
inline QByteArray workbookBytes(const QString& text)
{
    core::WorkbookWriter book;
    book.setText(1, 1, text);
    return book.toBytes();
}

// One theory question: title, A to D, answer, score, type, picture.
inline QVariantList question(const QString& title, const QString& answer, double score, double type,
                             const QString& picture = {})
{
    return {QString(), title, s("甲"), s("乙"), s("丙"), s("丁"), answer, score, type, picture};
}

} // namespace bankfixtures
