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

// Visits A1:O15 column by column (A1..A15, B1..); fails at the first differing property.
SheetComparison compareFormats(const Workbook& model, const Workbook& student);
// Compares what each cell holds: its formula, or its value when it has none.
SheetComparison compareContents(const Workbook& model, const Workbook& student);
// Chart 1 of each: type, then title text. No student chart fails with noChart set.
SheetComparison compareCharts(const Workbook& model, const Workbook& student);
SheetComparison compareSheets(SheetTaskKind kind, const Workbook& model, const Workbook& student);

} // namespace core
