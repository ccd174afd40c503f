// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workbook/workbook.h"
#include "core/workbook/zippackage.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <vector>

namespace core {

struct StoredCell
{
    int row = 0;
    int column = 0;
    int style = 0;
    int formula = -1; // index into WorkbookData::formulas
    QString value;
};

// Column ranges and rows that carry a style for the cells not written in them.
struct ColumnStyle
{
    int first = 0;
    int last = 0;
    int style = 0;
};

struct WorkbookData
{
    QString error;
    QStringList sheetNames;
    QString sheetName;
    std::vector<StoredCell> cells; // sorted by row, then column
    QStringList formulas;
    QList<CellFormat> styles; // by cellXfs index
    QMap<int, int> rowStyles;
    QList<ColumnStyle> columnStyles;
    QList<ChartInfo> charts;
    QString application; // the program that saved the file, as docProps/app.xml names it
    int lastRow = 0;
    int lastColumn = 0;

    const StoredCell* find(int row, int column) const;
    int styleAt(int row, int column) const;
    // The style of a cell the sheet does not list: its row's, else its column's, else 0.
    int defaultStyleAt(int row, int column) const;
};

// Limits that keep hostile sheets from exhausting memory.
constexpr int kMaxStoredCells = 2000000;
constexpr int kMaxFormulaLength = 8192;       // Excel's own limit
constexpr qint64 kMaxFormulaChars = 64 << 20; // all shared formulas expanded
constexpr int kMaxCharts = 1000;

// Reads from parts already unpacked (the fuzz target's way in past the zip layer).
std::shared_ptr<WorkbookData> readXlsx(PartSource& parts, int sheet);

// Reads sheet `sheet` (from 1) of an .xlsx package held in `bytes`. On failure the result's
// `error` says why, in Chinese.
std::shared_ptr<WorkbookData> readXlsx(const QByteArray& bytes, int sheet);

// A number as the user reads it: at most 15 significant digits, as spreadsheets show,
// then the shortest form ("12", "85.5", "0.3").
QString sheetNumberText(double v);

// True when the bytes are a zip package holding a spreadsheetml workbook.
bool looksLikeXlsx(const QByteArray& bytes);

} // namespace core
