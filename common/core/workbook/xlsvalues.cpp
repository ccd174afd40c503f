// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/xlsvalues.h"

#ifdef EXAM_HAVE_FREEXL
#include <freexl.h>

#include <QFile>
#endif

namespace core {

#ifdef EXAM_HAVE_FREEXL

namespace {

// Reads the plain values of one sheet of an .xls file through FreeXL and stores them as text in a
// WorkbookData. Handle opens the file and closes it on every return path of readXlsValues, which
// checks the sheet number, lists the sheet names, selects the sheet and walks it row by row. A
// failing FreeXL call gives a null result and no partial data. In a build without FreeXL the
// function returns null at once.
class Handle
{
public:
    explicit Handle(const QString& path)
    {
        const void* h = nullptr;
        if (freexl_open(QFile::encodeName(path).constData(), &h) == FREEXL_OK)
            m_handle = h;
        else if (h)
            freexl_close(h);
    }
    ~Handle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    // A copy would close the same FreeXL handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

} // namespace

std::shared_ptr<WorkbookData> readXlsValues(const QString& path, int sheet)
{
    Handle xls(path);
    if (!xls.get()) // FreeXL may report success and still give no handle
        return nullptr;
    unsigned int sheets = 0;
    // `sheet` counts from 1 while FreeXL counts from 0, hence the sheet - 1 further down.
    if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheet < 1 ||
        unsigned(sheet) > sheets)
        return nullptr;
    auto data = std::make_shared<WorkbookData>();
    // One default format, so that style index 0 exists.
    data->styles.append(CellFormat());
    for (unsigned short i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.get(), i, &name) != FREEXL_OK || !name)
            return nullptr;
        data->sheetNames.append(QString::fromUtf8(name));
    }
    data->sheetName = data->sheetNames.at(sheet - 1);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls.get(), (unsigned short)(sheet - 1)) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.get(), &rows, &columns) != FREEXL_OK)
        return nullptr;
    // Dimensions are counts, not last indexes; BIFF8 allows 65536 x 256 at most.
    rows = std::min(rows, 65536u);
    columns = std::min<unsigned short>(columns, 256);
    // Going by row and then by column leaves the cells in the order that WorkbookData::find needs
    // for its binary search.
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xls.get(), r, c, &v) != FREEXL_OK)
                return nullptr;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = sheetNumberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            // Empty cells and types not handled above are left out, so they do not extend lastRow
            // or lastColumn.
            if (text.isEmpty())
                continue;
            StoredCell cell;
            cell.row = int(r) + 1;
            cell.column = int(c) + 1;
            cell.value = text;
            data->cells.push_back(cell);
            data->lastRow = std::max(data->lastRow, cell.row);
            data->lastColumn = std::max(data->lastColumn, cell.column);
        }
    }
    return data;
}

#else

std::shared_ptr<WorkbookData> readXlsValues(const QString&, int)
{
    return nullptr;
}

#endif

} // namespace core
