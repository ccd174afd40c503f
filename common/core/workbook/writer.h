// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace core {

// The look of a written cell. Empty texts and zero size leave the workbook's default;
// names are those the reader gives back (see CellFormat).
struct CellStyle
{
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    bool italic = false;
    QString underline;  // single, double, singleAccounting, doubleAccounting
    QString color;      // "RRGGBB"
    QString borderLeft; // thin, medium, dashed, dotted, thick, double, hair, ...
    QString borderRight;
    QString borderTop;
    QString borderBottom;
    QString horizontal; // left, center, right, fill, justify, centerContinuous, distributed
    QString vertical;   // top, center, bottom, justify, distributed

    bool operator==(const CellStyle&) const = default;
};

// A chart to write. `type` uses the reader's names: "bar/col/clustered", "bar/bar/stacked",
// "line", "line/stacked", "area", "pie", "doughnut", "scatter", "radar", "radar/filled"...
struct ChartDefinition
{
    QString type = QStringLiteral("bar/col/clustered");
    QString title;           // empty: no title of its own
    QString categories;      // a range of the sheet such as "A1:A5"; may be empty
    QStringList values;      // one range per series, e.g. {"B1:B5", "C1:C5"}
    QStringList names;       // series names, parallel to values; may be shorter
    int row = 1, column = 1; // top-left cell of the chart
};

// A new workbook of one sheet, kept in memory until saved as .xlsx with libxlsxwriter.
// Rows and columns count from 1.
class WorkbookWriter
{
public:
    explicit WorkbookWriter(const QString& sheetName = QString());

    void setSheetName(const QString& name) { m_sheetName = name; }
    // Centres every cell of the sheet vertically, written or not.
    void setVerticallyCentred(bool on) { m_centred = on; }

    void setText(int row, int column, const QString& text, const CellStyle& style = {});
    void setNumber(int row, int column, double value, const CellStyle& style = {});
    // `formula` as typed, e.g. "=SUM(A1:A3)".
    void setFormula(int row, int column, const QString& formula, const CellStyle& style = {});
    // A cell with a look and no value.
    void setStyle(int row, int column, const CellStyle& style);
    void addChart(const ChartDefinition& chart) { m_charts.append(chart); }

    // Writes the file (replacing one that exists); false with a Chinese `error` on failure.
    bool save(const QString& path, QString* error) const;
    // The .xlsx file as bytes.
    QByteArray toBytes(QString* error = nullptr) const;

private:
    enum class Kind { Text, Number, Formula, Blank };
    struct Cell
    {
        Kind kind = Kind::Blank;
        QString text;
        double number = 0;
        CellStyle style;
    };
    class Output; // the libxlsxwriter workbook being written
    bool writeFile(const QString& path, QString* error) const;
    bool writeFileAt(const QString& path, QString* error) const; // a path the C library can open
    // Why the cells or the sheet name cannot be written; empty when they can.
    QString refusal(const QString& sheetName) const;
    void writeCells(Output& out) const;
    // False with `error` for a chart type that libxlsxwriter cannot write.
    bool writeCharts(Output& out, const QString& sheetName, QString* error) const;

    QString m_sheetName;
    bool m_centred = false;
    QMap<QPair<int, int>, Cell> m_cells;
    QList<ChartDefinition> m_charts;
};

} // namespace core
