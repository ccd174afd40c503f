// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workbook/workbook.h"

#include <QList>
#include <QString>

#include <optional>

namespace core {

// The three kinds of spreadsheet task and the rules that grade them: the student's sheet 1
// against the model's, over the graded area A1:O15 and the charts.
enum class SheetTaskKind { Format, Content, Chart };

// "格式", "内容", "图表"; nothing for any other text.
std::optional<SheetTaskKind> sheetTaskKind(const QString& qtype);

constexpr int kGradedRows = 15;
constexpr int kGradedColumns = 15;

// The format properties in the order they are compared.
enum class FormatProperty { Size, Name, Bold, Color, Italic, Underline, Border, HAlign, VAlign };
QList<FormatProperty> formatProperties();
// "size", "name", "bold", "color", "italic", "underline", "border", "halign", "valign".
QString propertyName(FormatProperty p);
// The reading as text: size "11", bold "0"/"1", border "left,right,top,bottom" styles.
QString propertyReading(const CellFormat& f, FormatProperty p);

struct SheetComparison
{
    bool pass = true;
    bool noChart = false; // chart kind: the student's sheet has no chart at all
    QString cell;         // first differing cell, e.g. "B3"; empty for charts
    QString property;     // property name, "formula", or "type"/"title"/"count" for charts
    QString modelReading;
    QString studentReading;
};

// A student who works in LibreOffice Calc hands in what Calc writes, and Calc does not write
// back everything it read: a cell of Chinese text, for one, is written with Calc's Asian font,
// which is the font the file named only when that font is installed. So a workbook that Calc
// saved is graded with what the same Calc makes of the task's two workbooks when it opens and
// saves them unchanged. A reading of the student's then also passes when it is Calc's reading
// of the model, except where Calc reads the untouched task workbook alike although the model
// changes that reading: there the student's file cannot tell the asked change from none, and
// only the model's own reading passes. Chinese text that the student typed into a cell
// where the model has none is written by Calc with the font it gives the task's own Chinese
// text of that cell's font, and that font name passes under the same exception.
struct OfficeReadings
{
    Workbook task;        // the workbook handed to the student, as stored
    Workbook officeModel; // the model, opened and saved by LibreOffice
    Workbook officeTask;  // the task workbook, opened and saved by LibreOffice
};

// Visits A1:O15 column by column (A1..A15, B1..); fails at the first differing property.
SheetComparison compareFormats(const Workbook& model, const Workbook& student,
                               const OfficeReadings* office = nullptr);
// Compares what each cell holds: its formula, or its value when it has none.
SheetComparison compareContents(const Workbook& model, const Workbook& student,
                                const OfficeReadings* office = nullptr);
// Chart 1 of each: type, then title text. No student chart fails with noChart set.
SheetComparison compareCharts(const Workbook& model, const Workbook& student,
                              const OfficeReadings* office = nullptr);
// `office` only for a student's workbook saved by LibreOffice (Workbook::savedByLibreOffice);
// without it the student's readings must equal the model's.
SheetComparison compareSheets(SheetTaskKind kind, const Workbook& model, const Workbook& student,
                              const OfficeReadings* office = nullptr);

} // namespace core
