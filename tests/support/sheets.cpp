// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sheets.h"

#include "core/workbook/writer.h"

#include <QDir>
#include <QFileInfo>

namespace testsheets {

// Puts the headings in front of the rows in one list and writes that list cell by cell, so that
// index 0 is sheet row 1 and rows.at(0) is row 2.
QString write(const QString& path, const QStringList& headings, const QList<QVariantList>& rows)
{
    QDir().mkpath(QFileInfo(path).path());
    core::WorkbookWriter book;
    QList<QVariantList> all{QVariantList(headings.begin(), headings.end())};
    all += rows;
    for (int r = 0; r < all.size(); ++r) {
        for (int c = 0; c < all.at(r).size(); ++c) {
            const QVariant& v = all.at(r).at(c);
            // Only a QVariant holding a double counts; the int 5 is written as the text "5".
            if (v.typeId() == QMetaType::Double)
                book.setNumber(r + 1, c + 1, v.toDouble());
            else if (!v.toString().isEmpty())
                book.setText(r + 1, c + 1, v.toString());
        }
    }
    QString error;
    if (!book.save(path, &error))
        qFatal("fixture: %s", qPrintable(error));
    return path;
}

} // namespace testsheets
