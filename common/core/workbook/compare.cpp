#include "core/workbook/compare.h"

#include "core/workbook/formula.h"

#include <QLocale>

namespace core {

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

SheetComparison compareFormats(const Workbook& model, const Workbook& student)
{
    const QList<FormatProperty> properties = formatProperties();
    for (int column = 1; column <= kGradedColumns; ++column) {
        for (int row = 1; row <= kGradedRows; ++row) {
            const CellFormat m = model.format(row, column);
            const CellFormat s = student.format(row, column);
            if (m == s)
                continue;
            for (FormatProperty p : properties) {
                const QString mr = propertyReading(m, p);
                const QString sr = propertyReading(s, p);
                if (mr != sr)
                    return {false, false, cellName(row, column), propertyName(p), mr, sr};
            }
        }
    }
    return {};
}

SheetComparison compareContents(const Workbook& model, const Workbook& student)
{
    for (int column = 1; column <= kGradedColumns; ++column) {
        for (int row = 1; row <= kGradedRows; ++row) {
            const QString m = model.content(row, column);
            const QString s = student.content(row, column);
            if (m != s)
                return {false, false, cellName(row, column), QStringLiteral("formula"), m, s};
        }
    }
    return {};
}

SheetComparison compareCharts(const Workbook& model, const Workbook& student)
{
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
    const ChartInfo m = model.chart(1);
    const ChartInfo s = student.chart(1);
    if (m.type != s.type)
        return {false, false, QString(), QStringLiteral("type"), m.type, s.type};
    if (m.title != s.title)
        return {false, false, QString(), QStringLiteral("title"), m.title, s.title};
    return {};
}

SheetComparison compareSheets(SheetTaskKind kind, const Workbook& model, const Workbook& student)
{
    switch (kind) {
    case SheetTaskKind::Format:
        return compareFormats(model, student);
    case SheetTaskKind::Content:
        return compareContents(model, student);
    case SheetTaskKind::Chart:
        return compareCharts(model, student);
    }
    return {};
}

} // namespace core
