// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/tablewriter.h"

#include "core/workbook/writer.h"

namespace admin {

// Fills a one-sheet workbook with the headings and then a row for each record, and saves it only
// after the last row, so progress counts rows filled rather than rows saved.
bool writeTable(const QString& sheet, const QStringList& headings, const core::Rows& rows,
                const std::function<QStringList(const core::Record&)>& cells,
                const std::function<void(int)>& progress, const QString& path, QString* error)
{
    core::WorkbookWriter book(sheet);
    book.setVerticallyCentred(true);
    for (int c = 0; c < headings.size(); ++c)
        book.setText(1, c + 1, headings.at(c));
    // The headings take row 1, so the first record lands in row 2.
    int sheetRow = 2;
    for (const core::Record& record : rows) {
        const QStringList values = cells(record);
        for (int c = 0; c < values.size(); ++c)
            book.setText(sheetRow, c + 1, values.at(c));
        if (progress)
            progress(sheetRow);
        ++sheetRow;
    }
    return book.save(path, error);
}

} // namespace admin
