// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/compare.h"

#include "core/workbook/formula.h"

#include <QHash>
#include <QLocale>

namespace core {

// Grades a student's sheet against the model's in one of three ways. sheetTaskKind turns the
// task's text into a kind, and compareSheets hands the workbooks to the comparison for it: cell
// formats, cell contents or the first chart. Each comparison reduces both sides to text readings
// and stops at the first one that accepted() refuses, where the LibreOffice readings also count if
// they were given. A SheetComparison returned with its defaults is a pass.
std::optional<SheetTaskKind> sheetTaskKind(const QString& qtype)
{
    if (qtype == QStringLiteral("格式"))
        return SheetTaskKind::Format;
    if (qtype == QStringLiteral("内容"))
        return SheetTaskKind::Content;
    if (qtype == QStringLiteral("图表"))
        return SheetTaskKind::Chart;
    return std::nullopt;
}

// The order decides which fault is reported: a cell with both a wrong size and a wrong font name
// fails as "size".
QList<FormatProperty> formatProperties()
{
    return {FormatProperty::Size,   FormatProperty::Name,   FormatProperty::Bold,
            FormatProperty::Color,  FormatProperty::Italic, FormatProperty::Underline,
            FormatProperty::Border, FormatProperty::HAlign, FormatProperty::VAlign};
}

QString propertyName(FormatProperty p)
{
    switch (p) {
    case FormatProperty::Size:
        return QStringLiteral("size");
    case FormatProperty::Name:
        return QStringLiteral("name");
    case FormatProperty::Bold:
        return QStringLiteral("bold");
    case FormatProperty::Color:
        return QStringLiteral("color");
    case FormatProperty::Italic:
        return QStringLiteral("italic");
    case FormatProperty::Underline:
        return QStringLiteral("underline");
    case FormatProperty::Border:
        return QStringLiteral("border");
    case FormatProperty::HAlign:
        return QStringLiteral("halign");
    case FormatProperty::VAlign:
        return QStringLiteral("valign");
    }
    return {};
}

// Gives the text that is both compared and shown in the result. The four border styles form one
// reading, so a single differing side fails the whole border.
QString propertyReading(const CellFormat& f, FormatProperty p)
{
    switch (p) {
    case FormatProperty::Size:
        return QString::number(f.fontSize, 'f', QLocale::FloatingPointShortest);
    case FormatProperty::Name:
        return f.fontName;
    case FormatProperty::Bold:
        return f.bold ? QStringLiteral("1") : QStringLiteral("0");
    case FormatProperty::Color:
        return f.color;
    case FormatProperty::Italic:
        return f.italic ? QStringLiteral("1") : QStringLiteral("0");
    case FormatProperty::Underline:
        return f.underline;
    case FormatProperty::Border:
        return QStringList{f.borderLeft, f.borderRight, f.borderTop, f.borderBottom}.join(
            QLatin1Char(','));
    case FormatProperty::HAlign:
        return f.horizontal;
    case FormatProperty::VAlign:
        return f.vertical;
    }
    return {};
}

namespace {

// The four readings besides the student's of one property: see OfficeReadings.
struct Readings
{
    QString model, task, officeModel, officeTask;
};

// Without office readings only equality with the model counts, and the other members of r may then
// be empty.
bool accepted(const QString& student, const Readings& r, bool withOffice)
{
    if (student == r.model)
        return true;
    if (!withOffice || student != r.officeModel)
        return false;
    // Say the model asks for A and Calc writes it as B. If the task already had A, B passes. If
    // the task had C and Calc writes that as B too, B would also come from an untouched file, so
    // it fails. If Calc writes C as D, B shows that the change was made and passes.
    return r.model == r.task || r.officeModel != r.officeTask;
}

// Whether the text is written (partly) in an East Asian script, for which Calc writes a
// cell's Asian font instead of its Western one.
bool asianText(const QString& text)
{
    // Whole code points are needed: a rarer Han character takes two UTF-16 units, and neither half
    // alone has the script Han.
    for (char32_t c : text.toUcs4()) {
        switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The font name Calc wrote for Asian text, by the font the file named before: learned from
// the cells that hold Asian text in a workbook and in Calc's save of it.
using AsianFonts = QHash<QString, QString>;

// The key is the font named in `before`, the value the font of the same cell in `saved`. The first
// cell met for a font decides, and later ones do not replace it.
void learnAsianFonts(const Workbook& before, const Workbook& saved, AsianFonts* fonts)
{
    for (int column = 1; column <= kGradedColumns; ++column) {
        for (int row = 1; row <= kGradedRows; ++row) {
            if (!asianText(saved.value(row, column)))
                continue;
            const QString from = before.format(row, column).fontName;
            if (!fonts->contains(from))
                fonts->insert(from, saved.format(row, column).fontName);
        }
    }
}

} // namespace

SheetComparison compareFormats(const Workbook& model, const Workbook& student,
                               const OfficeReadings* office)
{
    const QList<FormatProperty> properties = formatProperties();
    AsianFonts asianFonts;
    if (office) {
        // The task is learned first, so where both workbooks hold Asian text in the same font, its
        // entry wins over the model's.
        learnAsianFonts(office->task, office->officeTask, &asianFonts);
        learnAsianFonts(model, office->officeModel, &asianFonts);
    }
    // With faults in both A15 and B1, A15 is the one reported, since column A is finished first.
    for (int column = 1; column <= kGradedColumns; ++column) {
        for (int row = 1; row <= kGradedRows; ++row) {
            const CellFormat m = model.format(row, column);
            const CellFormat s = student.format(row, column);
            // Equal formats pass whatever Calc made of them, so the office readings are fetched
            // only for cells that differ.
            if (m == s)
                continue;
            // These stay at their defaults without office readings; accepted() then does not look
            // at them.
            CellFormat t, om, ot;
            if (office) {
                t = office->task.format(row, column);
                om = office->officeModel.format(row, column);
                ot = office->officeTask.format(row, column);
            }
            for (FormatProperty p : properties) {
                const QString mr = propertyReading(m, p);
                const QString sr = propertyReading(s, p);
                const Readings r{mr, propertyReading(t, p), propertyReading(om, p),
                                 propertyReading(ot, p)};
                // The pointer serves as the flag here: null means that only the model's reading
                // passes.
                if (accepted(sr, r, office))
                    continue;
                // Chinese text the student typed into a cell that held none: Calc names the
                // font it writes such text with, as it does for the task's own Chinese text.
                if (office && p == FormatProperty::Name && asianText(student.value(row, column))) {
                    // The learned names stand in for this cell's own office readings, which were
                    // made without the student's text. If the model's font A was learned as B, a
                    // student's B passes when the task's font here is also A, or is one learned as
                    // something other than B. A font that was not learned gives no ground to
                    // accept, and the cell fails.
                    const auto to = asianFonts.constFind(mr);
                    const auto fromTask = asianFonts.constFind(r.task);
                    if (to != asianFonts.cend() && fromTask != asianFonts.cend() &&
                        accepted(sr, {mr, r.task, *to, *fromTask}, true))
                        continue;
                }
                return {false, false, cellName(row, column), propertyName(p), mr, sr};
            }
        }
    }
    return {};
}

SheetComparison compareContents(const Workbook& model, const Workbook& student,
                                const OfficeReadings* office)
{
    for (int column = 1; column <= kGradedColumns; ++column) {
        for (int row = 1; row <= kGradedRows; ++row) {
            const QString m = model.content(row, column);
            const QString s = student.content(row, column);
            if (m == s)
                continue;
            // As with formats, the three office readings stay empty and unread when there are
            // none.
            Readings r{m, {}, {}, {}};
            if (office)
                r = {m, office->task.content(row, column), office->officeModel.content(row, column),
                     office->officeTask.content(row, column)};
            if (!accepted(s, r, office))
                return {false, false, cellName(row, column), QStringLiteral("formula"), m, s};
        }
    }
    return {};
}

SheetComparison compareCharts(const Workbook& model, const Workbook& student,
                              const OfficeReadings* office)
{
    // This test comes before the one on the model, so a sheet without charts gets noChart set even
    // if the model has none either.
    if (student.chartCount() <= 0) {
        return {false,
                true,
                QString(),
                QStringLiteral("count"),
                QString::number(model.chartCount()),
                QStringLiteral("0")};
    }
    if (model.chartCount() <= 0) // a model without a chart cannot be matched
        return {false,
                false,
                QString(),
                QStringLiteral("count"),
                QStringLiteral("0"),
                QString::number(student.chartCount())};
    // Charts count from 1, and only the first of each sheet is compared: further charts on either
    // side do not change the result.
    const ChartInfo m = model.chart(1);
    const ChartInfo s = student.chart(1);
    ChartInfo t, om, ot;
    if (office) {
        t = office->task.chart(1);
        om = office->officeModel.chart(1);
        ot = office->officeTask.chart(1);
    }
    // The type is tested before the title, so a chart wrong in both is reported as "type".
    if (!accepted(s.type, {m.type, t.type, om.type, ot.type}, office))
        return {false, false, QString(), QStringLiteral("type"), m.type, s.type};
    if (!accepted(s.title, {m.title, t.title, om.title, ot.title}, office))
        return {false, false, QString(), QStringLiteral("title"), m.title, s.title};
    return {};
}

SheetComparison compareSheets(SheetTaskKind kind, const Workbook& model, const Workbook& student,
                              const OfficeReadings* office)
{
    switch (kind) {
    case SheetTaskKind::Format:
        return compareFormats(model, student, office);
    case SheetTaskKind::Content:
        return compareContents(model, student, office);
    case SheetTaskKind::Chart:
        return compareCharts(model, student, office);
    }
    return {};
}

} // namespace core
