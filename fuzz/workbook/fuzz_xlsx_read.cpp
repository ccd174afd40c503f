// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the .xlsx reader: any bytes, every reading the suite makes.
// Seeds: tests/data/workbook.
#include "core/workbook/compare.h"
#include "core/workbook/workbook.h"
#include "core/workbook/xlsxreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The .xlsx reader only: other formats would start LibreOffice.
    if (!core::looksLikeXlsx(bytes))
        return 0;
    const core::Workbook wb = core::Workbook::fromBytes(bytes);
    if (!wb.isOpen())
        return 0;
    for (int c = 1; c <= 16; ++c) {
        for (int r = 1; r <= 16; ++r) {
            wb.format(r, c);
            wb.content(r, c);
        }
    }
    for (int r = 1; r <= wb.lastRow() && r <= 200; ++r) {
        for (int c = 1; c <= wb.lastColumn() && c <= 50; ++c)
            wb.value(r, c);
    }
    core::compareFormats(wb, wb);
    core::compareCharts(wb, wb);
    wb.chart(1);
    return 0;
}
