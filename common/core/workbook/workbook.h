// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace core {

// What the grader reads of one cell's look. Defaults are those of a cell nobody formatted
// in an Excel workbook; colours are "RRGGBB"; border styles use the OOXML names
// ("none", "thin", "double", ...), alignments too ("general", "center", "bottom", ...).
struct CellFormat
{
    QString fontName = QStringLiteral("Calibri");
    double fontSize = 11;
    bool bold = false;
    bool italic = false;
    QString underline =
        QStringLiteral("none"); // single, double, singleAccounting, doubleAccounting
    QString color = QStringLiteral("000000");
    QString borderLeft = QStringLiteral("none");
    QString borderRight = QStringLiteral("none");
    QString borderTop = QStringLiteral("none");
    QString borderBottom = QStringLiteral("none");
    QString horizontal = QStringLiteral("general");
    QString vertical = QStringLiteral("bottom");

    bool operator==(const CellFormat&) const = default;
};

// A chart as the user sees it: its type ("bar/col/clustered", "pie", "line", ...) and the
// title shown above it (empty when none is shown).
struct ChartInfo
{
    QString type;
    QString title;

    bool operator==(const ChartInfo&) const = default;
};

struct WorkbookData;

// One worksheet of a workbook file, read whole when opened; rows and columns count from 1.
// .xlsx is read directly; .xls and .ods go through LibreOffice when it is installed.
// Opening never throws: check isOpen() and show errorString() (Chinese, for the user).
class Workbook
{
public:
    Workbook();

    // `sheet` counts tabs from 1 in the order the user sees them.
    static Workbook open(const QString& path, int sheet = 1);
    // For imports, which read values only: an .xls file is read by FreeXL when it can,
    // without starting an office program. Formats, formulas and charts then read as empty.
    static Workbook openValues(const QString& path, int sheet = 1);
    // `fileName` only names the file in error messages.
    static Workbook fromBytes(const QByteArray& bytes, const QString& fileName = {}, int sheet = 1);
    // Sheet 1 of many workbooks at once: those that need LibreOffice (.xls, .ods) are
    // converted together in one run of it. `fileNames` parallels `books`.
    static QList<Workbook> fromBytesList(const QList<QByteArray>& books,
                                         const QStringList& fileNames);

    bool isOpen() const;
    QString errorString() const;

    // The program that saved the file as the file tells it ("Microsoft Excel",
    // "LibreOffice/7.4..."); empty when it does not tell.
    QString application() const;
    bool savedByLibreOffice() const;

    QStringList sheetNames() const;
    QString sheetName() const;

    // The cell as text: empty for an empty cell, numbers in their shortest form ("12",
    // "85.5"), text exactly as stored, TRUE/FALSE, error codes such as "#DIV/0!".
    QString value(int row, int column) const;
    // The last row and column holding a value or formula (0 when the sheet is empty).
    int lastRow() const;
    int lastColumn() const;

    CellFormat format(int row, int column) const;
    // "=SUM(A1:A3)": normalised (see normaliseFormula), shared formulas expanded; empty
    // when the cell holds no formula.
    QString formula(int row, int column) const;
    // The formula when there is one, else the value: what Excel's Formula property reads.
    QString content(int row, int column) const;

    int chartCount() const;
    // Chart n (from 1) in the drawing's order; empty when there is no such chart.
    ChartInfo chart(int n) const;

private:
    explicit Workbook(std::shared_ptr<const WorkbookData> data);
    static Workbook failure(const QString& message);
    // What needs LibreOffice first: "xls", "ods"; empty for .xlsx; "?" for no workbook.
    static QString formatOf(const QByteArray& bytes);
    static QString errorPrefix(const QString& fileName);
    static Workbook fromXlsx(const QByteArray& xlsx, const QByteArray& original,
                             const QString& fileName, int sheet);

    std::shared_ptr<const WorkbookData> d;
};

} // namespace core
