// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/xlsxreader.h"

#include "core/workbook/colors.h"
#include "core/workbook/formula.h"
#include "core/workbook/xmlutil.h"
#include "core/workbook/zippackage.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace core {

// Reads one worksheet of an .xlsx package into a WorkbookData: cell values as text, formulas,
// styles and charts. readXlsx hands the parts to Reader, whose run follows the relationships from
// the package root to the workbook, then reads theme, styles, shared strings, the sheet, and at
// last its drawing with the charts. That order is needed, since styles resolve colours against the
// theme and cells look up shared strings and default styles while they are read. A step that
// returns false has left its message in the data's error field, and the caller then gets an object
// with only that message. Lookups by position rely on cells and column ranges being sorted.
QString sheetNumberText(double v)
{
    // Negative zero compares equal to 0 and so also prints as "0" without a sign.
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    // Excel keeps 15 significant digits. The round trip removes binary noise beyond them:
    // 0.30000000000000004 becomes 0.3.
    v = QString::number(v, 'g', 15).toDouble();
    // The 'f' form avoids an exponent, so 1e20 is written out in full, and the shortest precision
    // adds no trailing zeros.
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

using xml::Ns;

namespace {

constexpr QLatin1StringView operator""_L1(const char* s, size_t n)
{
    return QLatin1StringView(s, qsizetype(n));
}

bool isMain(const QXmlStreamReader& r, QLatin1StringView local)
{
    return xml::isElement(r, Ns::Main, local);
}

// An attribute that is missing and one that is not a whole number are treated alike: both give
// `absent`.
int intAttr(const QXmlStreamReader& r, QLatin1StringView name, int absent)
{
    bool ok = false;
    const int v = r.attributes().value(name).toInt(&ok);
    return ok ? v : absent;
}

QString xmlError(const QString& part, const QXmlStreamReader& r)
{
    return QStringLiteral("工作簿部件 %1 的 XML 格式错误（第 %2 行：%3），文件可能已损坏。")
        .arg(part)
        .arg(r.lineNumber())
        .arg(r.errorString());
}

// Text of an <si> or <is>: plain or rich runs joined, phonetic runs left out.
QString readRichText(QXmlStreamReader& r)
{
    QString text;
    // The reader stands on the start tag of the element, which counts as one open level.
    // readElementText and skipCurrentElement consume their own end tags, so only the other
    // elements change the depth.
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (isMain(r, "rPh"_L1)) {
                r.skipCurrentElement();
            } else if (isMain(r, "t"_L1)) {
                text += r.readElementText(QXmlStreamReader::SkipChildElements);
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Unescaping comes after the runs are joined, on the whole text.
    return xml::unescapeXstring(text);
}

// Gives numbers one spelling, so "1E3" becomes "1000". Text that is no finite number is returned
// unchanged, untrimmed.
QString numberText(const QString& raw)
{
    bool ok = false;
    const double v = raw.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return raw;
    return sheetNumberText(v);
}

// The initial values are what a font has when its element leaves the child out.
struct FontSpec
{
    QString name = QStringLiteral("Calibri");
    double size = 11;
    bool bold = false;
    bool italic = false;
    QString underline = QStringLiteral("none");
    ColorSpec color;
};

// font and border are positions in the lists that readStyles collects. They come from the file and
// are checked only where they are used.
struct XfSpec
{
    int font = 0;
    int border = 0;
    QString horizontal = QStringLiteral("general");
    QString vertical = QStringLiteral("bottom");
};

// Where several colour attributes are present, the first in the order auto, rgb, theme, indexed
// decides. An rgb text that does not parse gives no colour and does not fall through to the theme.
ColorSpec readColor(const QXmlStreamReader& r)
{
    ColorSpec c;
    const auto a = r.attributes();
    bool ok = false;
    c.tint = a.value("tint"_L1).toDouble(&ok);
    if (!ok)
        c.tint = 0;
    if (xml::onOff(a.value("auto"_L1), false)) {
        c.kind = ColorSpec::Auto;
    } else if (a.hasAttribute("rgb"_L1)) {
        c.kind = parseRgb(a.value("rgb"_L1), &c.rgb) ? ColorSpec::Rgb : ColorSpec::None;
    } else if (a.hasAttribute("theme"_L1)) {
        c.kind = ColorSpec::Theme;
        c.index = a.value("theme"_L1).toInt();
    } else if (a.hasAttribute("indexed"_L1)) {
        c.kind = ColorSpec::Indexed;
        c.index = a.value("indexed"_L1).toInt();
    }
    return c;
}

// Consumes the font element up to its end tag. The attributes of each child are taken before
// skipCurrentElement moves the reader past it.
FontSpec readFont(QXmlStreamReader& r)
{
    FontSpec f;
    while (r.readNextStartElement()) {
        const auto val = r.attributes().value("val"_L1);
        if (isMain(r, "b"_L1)) {
            // The bare element switches the property on: <b/> is bold, while <b val="0"/> is not.
            f.bold = xml::onOff(val, true);
        } else if (isMain(r, "i"_L1)) {
            f.italic = xml::onOff(val, true);
        } else if (isMain(r, "u"_L1)) {
            // <u/> without a value means a single underline.
            f.underline = val.isEmpty() ? QStringLiteral("single") : val.toString();
        } else if (isMain(r, "sz"_L1)) {
            bool ok = false;
            const double size = val.toDouble(&ok);
            // A size that is not a number, not positive, or 1000 and more is ignored and the
            // default of 11 stays.
            if (ok && size > 0 && size < 1000)
                f.size = size;
        } else if (isMain(r, "name"_L1)) {
            f.name = val.toString();
        } else if (isMain(r, "color"_L1)) {
            f.color = readColor(r);
        }
        r.skipCurrentElement();
    }
    return f;
}

QList<QString> readBorder(QXmlStreamReader& r)
{
    // readStyles takes the sides by these positions, so the order is fixed.
    QList<QString> sides(4, QStringLiteral("none")); // left, right, top, bottom
    while (r.readNextStartElement()) {
        int side = -1;
        if (isMain(r, "left"_L1) || isMain(r, "start"_L1))
            side = 0;
        else if (isMain(r, "right"_L1) || isMain(r, "end"_L1))
            side = 1;
        else if (isMain(r, "top"_L1))
            side = 2;
        else if (isMain(r, "bottom"_L1))
            side = 3;
        const QString style = xml::attr(r, "style"_L1);
        // Elements other than the four sides, such as diagonal, keep side at -1 and are passed
        // over. A side without a style remains "none".
        if (side >= 0 && !style.isEmpty())
            sides[side] = style;
        r.skipCurrentElement();
    }
    return sides;
}

XfSpec readXf(QXmlStreamReader& r)
{
    XfSpec xf;
    // The attributes of xf must be read before the loop, which moves the reader on to the
    // children.
    xf.font = intAttr(r, "fontId"_L1, 0);
    xf.border = intAttr(r, "borderId"_L1, 0);
    while (r.readNextStartElement()) {
        if (isMain(r, "alignment"_L1)) {
            const QString h = xml::attr(r, "horizontal"_L1);
            const QString v = xml::attr(r, "vertical"_L1);
            if (!h.isEmpty())
                xf.horizontal = h;
            if (!v.isEmpty())
                xf.vertical = v;
        }
        r.skipCurrentElement();
    }
    return xf;
}

// Text found directly, and the cell reference to fall back on when there is none; Reader::textOf
// chooses between them.
struct TextSource
{
    QString text;
    QString ref;
};

// What one <c> element holds, before it becomes a stored cell.
struct CellContent
{
    QString value; // <v>
    QString inlineText;
    // Tells an empty <is> from a missing one: the first gives an empty value, the second makes
    // setCellValue use <v>.
    bool hasInline = false;
    QString formula; // <f>
    QString formulaType;
    int shared = -1; // the shared formula's index
};

// The formulas of one sheet while it is read; followers of a shared formula get their text
// from its master once the whole sheet is read.
struct SheetFormulas
{
    struct Master
    {
        int row, column;
        QString text;
    };
    QHash<int, Master> masters;
    // A position and not a pointer, because the cell vector reallocates while it grows.
    QList<QPair<size_t, int>> followers; // cell index, shared formula index
    QStringList texts;                   // as written, indexed by StoredCell::formula
};

// Holds the state shared by the reading steps of one sheet. It owns neither the data it fills nor
// the part source, so both must outlive it.
class Reader
{
public:
    Reader(WorkbookData* d, PartSource& zip) : d(d), zip(zip) {}
    bool run(int sheet);

private:
    // Returns false so that a caller can record a message and give up in one statement.
    bool fail(const QString& message)
    {
        d->error = message;
        return false;
    }
    bool readPart(const QString& part, QByteArray* out)
    {
        // On success the right side is not evaluated; on failure it copies the message of the part
        // source into the data.
        return zip.read(part, out) || fail(zip.error());
    }
    // The relationships of `part`; none when its .rels part is absent.
    bool readRels(const QString& part, QList<xml::Relationship>* rels);
    bool readWorkbook(const QString& part, int sheet, QString* sheetPart);
    bool readStyles(const QString& part);
    bool readSharedStrings(const QString& part);
    bool readSheet(const QString& part, QString* drawingId);
    static QString badCellPosition(const QString& position);
    bool readRow(const QXmlStreamReader& r, int* row);
    void readColumnStyle(const QXmlStreamReader& r);
    bool readCell(QXmlStreamReader& r, int row, int* column, SheetFormulas* formulas);
    bool setCellValue(const QString& type, const CellContent& content, StoredCell* cell);
    bool setCellFormula(const CellContent& content, SheetFormulas* formulas, StoredCell* cell);
    bool expandSharedFormulas(SheetFormulas* formulas);
    void orderCells();
    bool readDrawing(const QString& part);
    void readApplication(const QString& part);
    ChartInfo readChart(const QString& part, bool chartEx);
    QString textOf(const TextSource& source) const;

    WorkbookData* d;
    PartSource& zip;
    QString stylesPart, sharedStringsPart, themePart;
    ColorContext colors;
    QStringList sharedStrings;
};

// A missing .rels part counts as success and leaves the list empty. An empty part name stands for
// the package itself, which is how run finds the root relationships.
bool Reader::readRels(const QString& part, QList<xml::Relationship>* rels)
{
    const QString relsPart = xml::relsPartOf(part);
    if (!zip.contains(relsPart))
        return true;
    QByteArray bytes;
    if (!readPart(relsPart, &bytes))
        return false;
    if (!xml::parseRelationships(bytes, part, rels))
        return fail(
            QStringLiteral("工作簿部件 %1 的 XML 格式错误，文件可能已损坏。").arg(relsPart));
    return true;
}

bool Reader::run(int sheet)
{
    QList<xml::Relationship> rootRels;
    if (!readRels(QString(), &rootRels))
        return false;
    QString workbookPart;
    for (const auto& rel : rootRels) {
        // The first officeDocument relationship whose target exists is taken, and later ones are
        // ignored.
        if (rel.type == "officeDocument"_L1 && zip.contains(rel.target) && workbookPart.isEmpty())
            workbookPart = rel.target;
        else if (rel.type == "extended-properties"_L1 && zip.contains(rel.target))
            readApplication(rel.target);
    }
    // The usual location is tried when the root relationships do not lead to a workbook.
    if (workbookPart.isEmpty() && zip.contains(QStringLiteral("xl/workbook.xml")))
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (workbookPart.isEmpty())
        return fail(QStringLiteral("文件不是 Excel 工作簿（.xlsx）：其中没有工作簿内容。"));

    QString sheetPart;
    if (!readWorkbook(workbookPart, sheet, &sheetPart))
        return false;

    // The theme has to be in place before readStyles, which resolves font colours against it.
    if (!themePart.isEmpty() && zip.contains(themePart)) {
        QByteArray theme;
        if (!readPart(themePart, &theme))
            return false;
        colors.theme = parseThemeColors(theme);
    } else {
        colors.theme = defaultThemeColors();
    }
    if (!readStyles(stylesPart) || !readSharedStrings(sharedStringsPart))
        return false;

    QString drawingId;
    if (!readSheet(sheetPart, &drawingId))
        return false;
    // A sheet without a drawing has no charts, so its relationships are not needed.
    if (drawingId.isEmpty())
        return true;
    QList<xml::Relationship> sheetRels;
    if (!readRels(sheetPart, &sheetRels))
        return false;
    for (const auto& rel : sheetRels) {
        if (rel.id == drawingId && zip.contains(rel.target))
            return readDrawing(rel.target);
    }
    // A drawing id that leads to no existing part is no error: the sheet is simply read without
    // charts.
    return true;
}

// Which program saved the file: grading reads a workbook saved by LibreOffice with its rules.
// The part is optional and only informs, so a part that cannot be read is passed over.
void Reader::readApplication(const QString& part)
{
    QByteArray bytes;
    // Parts above 1 << 20 bytes (1048576) are ignored too, since a short program name is all that
    // is wanted here.
    if (!zip.read(part, &bytes) || bytes.size() > (1 << 20))
        return;
    QXmlStreamReader r(bytes);
    while (r.readNextStartElement()) {
        // Continuing without a skip lets the next call step into the root element and visit its
        // children.
        if (r.name() == "Properties"_L1)
            continue;
        if (r.name() == "Application"_L1) {
            d->application = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            return;
        }
        r.skipCurrentElement();
    }
}

bool Reader::readWorkbook(const QString& part, int sheet, QString* sheetPart)
{
    QList<xml::Relationship> rels;
    if (!readRels(part, &rels))
        return false;
    QHash<QString, xml::Relationship> byId;
    for (const auto& rel : rels) {
        // Sheets are matched to parts through this map, while styles, shared strings and theme are
        // recognised by their relationship type.
        byId.insert(rel.id, rel);
        if (rel.type == "styles"_L1)
            stylesPart = rel.target;
        else if (rel.type == "sharedStrings"_L1)
            sharedStringsPart = rel.target;
        else if (rel.type == "theme"_L1)
            themePart = rel.target;
    }
    QByteArray bytes;
    if (!readPart(part, &bytes))
        return false;
    QXmlStreamReader r(bytes);
    QStringList targets;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || !isMain(r, "sheet"_L1))
            continue;
        // Only worksheets count as sheets, as in the Worksheets collection: chart sheets
        // and macro sheets are skipped.
        const auto it = byId.constFind(xml::relationshipId(r));
        if (it == byId.constEnd() || it->type != "worksheet"_L1)
            continue;
        d->sheetNames.append(xml::attr(r, "name"_L1));
        // Appended together with the name above, so both lists have the same length and one index
        // serves both.
        targets.append(it->target);
    }
    if (r.hasError())
        return fail(xmlError(part, r));
    if (targets.isEmpty())
        return fail(QStringLiteral("工作簿中没有工作表。"));
    // `sheet` counts from 1 among the worksheets only: for tabs Data, a chart sheet and Summary,
    // number 2 is Summary.
    if (sheet < 1 || sheet > targets.size())
        return fail(QStringLiteral("工作簿中没有第 %1 张工作表。").arg(sheet));
    d->sheetName = d->sheetNames.at(sheet - 1);
    *sheetPart = targets.at(sheet - 1);
    if (!zip.contains(*sheetPart))
        return fail(
            QStringLiteral("工作簿缺少工作表“%1”的内容，文件可能已损坏。").arg(d->sheetName));
    return true;
}

// Collects fonts, borders and cell formats first and joins them into d->styles at the end. Without
// a styles part, or with one that lists no formats, the result is a single default style.
bool Reader::readStyles(const QString& part)
{
    QList<FontSpec> fonts;
    QList<QList<QString>> borders;
    QList<XfSpec> xfs;
    if (!part.isEmpty() && zip.contains(part)) {
        QByteArray bytes;
        if (!readPart(part, &bytes))
            return false;
        QXmlStreamReader r(bytes);
        // Steps into the root element; the loop inside then visits its direct children.
        if (r.readNextStartElement()) {
            while (r.readNextStartElement()) {
                if (isMain(r, "fonts"_L1)) {
                    while (r.readNextStartElement()) {
                        if (isMain(r, "font"_L1))
                            fonts.append(readFont(r));
                        else
                            r.skipCurrentElement();
                    }
                } else if (isMain(r, "borders"_L1)) {
                    while (r.readNextStartElement()) {
                        if (isMain(r, "border"_L1))
                            borders.append(readBorder(r));
                        else
                            r.skipCurrentElement();
                    }
                } else if (isMain(r, "cellXfs"_L1)) {
                    while (r.readNextStartElement()) {
                        if (isMain(r, "xf"_L1))
                            xfs.append(readXf(r));
                        else
                            r.skipCurrentElement();
                    }
                } else if (isMain(r, "colors"_L1)) {
                    while (r.readNextStartElement()) {
                        if (!isMain(r, "indexedColors"_L1)) {
                            r.skipCurrentElement();
                            continue;
                        }
                        while (r.readNextStartElement()) {
                            quint32 rgb = 0;
                            parseRgb(xml::attr(r, "rgb"_L1), &rgb);
                            // An entry is added even if its text does not parse, so that later
                            // palette colours keep their index.
                            colors.indexed.append(rgb);
                            r.skipCurrentElement();
                        }
                    }
                } else {
                    r.skipCurrentElement();
                }
            }
        }
        if (r.hasError())
            return fail(xmlError(part, r));
    }
    // Style 0 is what a cell without an "s" attribute uses, so it has to exist.
    if (xfs.isEmpty())
        xfs.append(XfSpec());
    const FontSpec defaultFont = fonts.isEmpty() ? FontSpec() : fonts.first();
    d->styles.reserve(xfs.size());
    for (const XfSpec& xf : std::as_const(xfs)) {
        const FontSpec& font =
            xf.font >= 0 && xf.font < fonts.size() ? fonts[xf.font] : defaultFont;
        CellFormat f;
        f.fontName = font.name;
        f.fontSize = font.size;
        f.bold = font.bold;
        f.italic = font.italic;
        f.underline = font.underline;
        // Colours are resolved only now because the workbook's own palette, in the colors element,
        // comes after fonts and cellXfs in the part.
        f.color = resolveColor(font.color, colors);
        // With a border index outside the list the format keeps the initial border values of
        // CellFormat.
        if (xf.border >= 0 && xf.border < borders.size()) {
            const auto& b = borders[xf.border];
            f.borderLeft = b[0];
            f.borderRight = b[1];
            f.borderTop = b[2];
            f.borderBottom = b[3];
        }
        f.horizontal = xf.horizontal;
        f.vertical = xf.vertical;
        d->styles.append(f);
    }
    return true;
}

bool Reader::readSharedStrings(const QString& part)
{
    if (part.isEmpty() || !zip.contains(part))
        return true;
    QByteArray bytes;
    if (!readPart(part, &bytes))
        return false;
    QXmlStreamReader r(bytes);
    while (!r.atEnd()) {
        // Cells refer to strings by position, so an empty <si> is appended as well.
        if (r.readNext() == QXmlStreamReader::StartElement && isMain(r, "si"_L1))
            sharedStrings.append(readRichText(r));
    }
    if (r.hasError())
        return fail(xmlError(part, r));
    return true;
}

// Walks the sheet once as a flat stream of elements. Column styles come before the rows in the
// file format, and a row's style is stored when its start tag is met, so the defaults are known
// when readCell compares a cell with them.
bool Reader::readSheet(const QString& part, QString* drawingId)
{
    QByteArray bytes;
    if (!readPart(part, &bytes))
        return false;
    QXmlStreamReader r(bytes);
    SheetFormulas formulas;
    // The position reached so far. Elements without a reference of their own continue from it.
    int row = 0;
    int column = 0;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement ||
            xml::nsOf(r.namespaceUri()) != Ns::Main)
            continue;
        const QStringView name = r.name();
        bool ok = true;
        if (name == "row"_L1) {
            ok = readRow(r, &row);
            // A new row starts before column 1, so its first cell without a reference lands in
            // column 1.
            column = 0;
        } else if (name == "col"_L1) {
            readColumnStyle(r);
        } else if (name == "drawing"_L1) {
            *drawingId = xml::relationshipId(r);
        } else if (name == "c"_L1) {
            ok = readCell(r, row, &column, &formulas);
        }
        if (!ok)
            return false;
    }
    if (r.hasError())
        return fail(xmlError(part, r));
    // Must come before orderCells, because the followers hold positions in the unsorted cell
    // vector.
    if (!expandSharedFormulas(&formulas))
        return false;
    d->formulas.reserve(formulas.texts.size());
    // One formula is added per text, blank ones included, so StoredCell::formula stays a valid
    // index into d->formulas.
    for (const QString& f : std::as_const(formulas.texts))
        d->formulas.append(QLatin1Char('=') + normaliseFormula(f));
    orderCells();
    return true;
}

QString Reader::badCellPosition(const QString& position)
{
    return QStringLiteral("工作表中的单元格位置“%1”无效，文件可能已损坏。").arg(position);
}

bool Reader::readRow(const QXmlStreamReader& r, int* row)
{
    const QString rowRef = xml::attr(r, "r"_L1);
    *row = rowRef.isEmpty() ? *row + 1 : rowRef.toInt();
    // A reference that is not a number reads as 0 and is refused here. A row without one follows
    // the last: after row 5 it is row 6.
    if (*row < 1 || *row > kMaxRows)
        return fail(badCellPosition(rowRef));
    // The row's style applies to its empty cells only when customFormat is on.
    if (xml::onOff(r.attributes().value("customFormat"_L1), false))
        d->rowStyles.insert(*row, intAttr(r, "s"_L1, 0));
    return true;
}

void Reader::readColumnStyle(const QXmlStreamReader& r)
{
    const ColumnStyle c{intAttr(r, "min"_L1, 0), intAttr(r, "max"_L1, 0),
                        intAttr(r, "style"_L1, 0)};
    // Style 0 need not be stored, because defaultStyleAt returns 0 when no range matches. Ranges
    // beyond the limit of 20000 are dropped without an error.
    if (c.first < 1 || c.last < c.first || c.style == 0 || d->columnStyles.size() >= 20000)
        return;
    const auto at = std::lower_bound(
        d->columnStyles.begin(), d->columnStyles.end(), c,
        [](const ColumnStyle& a, const ColumnStyle& b) { return a.first < b.first; });
    // Inserting at the lower bound keeps the ranges ordered by first column for the binary search
    // in defaultStyleAt.
    d->columnStyles.insert(at, c);
}

// Collects the children of <c> first and interprets them after the end tag, since value and
// formula each depend on attributes as well as on text. `column` is updated for the next cell,
// even when this one is not stored.
bool Reader::readCell(QXmlStreamReader& r, int row, int* column, SheetFormulas* formulas)
{
    StoredCell cell;
    const QString ref = xml::attr(r, "r"_L1);
    if (ref.isEmpty()) {
        // A cell that appears before any row is placed in row 1.
        cell.row = std::max(row, 1);
        cell.column = *column + 1;
        if (cell.column > kMaxColumns)
            return fail(badCellPosition(cellName(cell.row, kMaxColumns) + QLatin1Char('+')));
    } else if (!parseCellName(ref, &cell.row, &cell.column)) {
        return fail(badCellPosition(ref.left(20)));
    }
    *column = cell.column;
    cell.style = intAttr(r, "s"_L1, 0);
    const QString type = xml::attr(r, "t"_L1);
    CellContent content;
    while (r.readNextStartElement()) {
        if (isMain(r, "v"_L1)) {
            content.value = r.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (isMain(r, "f"_L1)) {
            content.formulaType = xml::attr(r, "t"_L1);
            content.shared = intAttr(r, "si"_L1, -1);
            content.formula = r.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (isMain(r, "is"_L1)) {
            content.inlineText = readRichText(r);
            content.hasInline = true;
        } else {
            r.skipCurrentElement();
        }
    }
    // setCellFormula notes d->cells.size() as the position of a follower, so no other cell may be
    // added between this call and the push_back below.
    if (!setCellValue(type, content, &cell) || !setCellFormula(content, formulas, &cell))
        return false;
    // A cell without content whose style equals that of its row or column says nothing new, and
    // styleAt gives the same answer without it. A follower has a formula index of 0 or more by now
    // and is therefore kept.
    if (cell.value.isEmpty() && cell.formula < 0 &&
        cell.style == d->defaultStyleAt(cell.row, cell.column))
        return true;
    if (d->cells.size() >= size_t(kMaxStoredCells))
        return fail(
            QStringLiteral("工作表的单元格超过 %1 个，文件过大，无法读取。").arg(kMaxStoredCells));
    d->cells.push_back(std::move(cell));
    return true;
}

// Interprets <v> by the cell's type attribute. The last branch takes numbers, including cells with
// no type at all, and an empty <v> leaves the value empty.
bool Reader::setCellValue(const QString& type, const CellContent& content, StoredCell* cell)
{
    const QString& v = content.value;
    if (type == "s"_L1) {
        // A string cell without an index is accepted as empty; only an index that is malformed or
        // out of range makes the file fail.
        if (v.trimmed().isEmpty())
            return true;
        bool ok = false;
        const int index = v.toInt(&ok);
        if (!ok || index < 0 || index >= sharedStrings.size())
            return fail(QStringLiteral("单元格 %1 引用的共享字符串不存在，文件可能已损坏。")
                            .arg(cellName(cell->row, cell->column)));
        cell->value = sharedStrings.at(index);
    } else if (type == "inlineStr"_L1) {
        // Without an <is> element the plain value is used in its place.
        cell->value = content.hasInline ? content.inlineText : v;
    } else if (type == "b"_L1) {
        if (!v.isEmpty())
            cell->value = v.trimmed() == "0"_L1 ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
    } else if (type == "str"_L1) {
        cell->value = xml::unescapeXstring(v);
    } else if (type == "e"_L1 || type == "d"_L1) {
        // Error codes such as #N/A and ISO dates are kept as written.
        cell->value = v;
    } else if (!v.isEmpty()) {
        cell->value = numberText(v);
    }
    return true;
}

// Gives the cell an index into formulas->texts, or leaves it without a formula when there is no
// text to show.
bool Reader::setCellFormula(const CellContent& content, SheetFormulas* formulas, StoredCell* cell)
{
    if (content.formula.size() > kMaxFormulaLength)
        return fail(QStringLiteral("单元格 %1 的公式超过 %2 个字符，文件可能已损坏。")
                        .arg(cellName(cell->row, cell->column))
                        .arg(kMaxFormulaLength));
    // A shared formula without a usable index is treated as an ordinary one.
    const bool isShared = content.formulaType == "shared"_L1 && content.shared >= 0;
    const bool empty = content.formula.trimmed().isEmpty();
    if (isShared && empty) {
        // A follower: its text comes from the master once the whole sheet is read.
        formulas->followers.append({d->cells.size(), content.shared});
        cell->formula = int(formulas->texts.size());
        // An empty place is reserved now and filled by expandSharedFormulas, so that indexes
        // handed out afterwards do not move.
        formulas->texts.append(QString());
    } else if (!empty && content.formulaType != "dataTable"_L1) {
        if (isShared)
            formulas->masters.insert(content.shared, {cell->row, cell->column, content.formula});
        cell->formula = int(formulas->texts.size());
        formulas->texts.append(content.formula);
    }
    return true;
}

bool Reader::expandSharedFormulas(SheetFormulas* formulas)
{
    // Expanding shared formulas costs the master's length per follower; a hostile file could
    // make that endless.
    qint64 budget = kMaxFormulaChars;
    for (const auto& [index, si] : std::as_const(formulas->followers)) {
        // The position is still right because the cells have not been sorted yet.
        StoredCell& cell = d->cells[index];
        const auto it = formulas->masters.constFind(si);
        if (it == formulas->masters.constEnd()) {
            // The reserved text remains in the list unused; removing it would shift the indexes of
            // all later formulas.
            cell.formula = -1; // a follower without its master: nothing to show
            continue;
        }
        // A master of 100 characters with 1000 followers uses 100000 of the budget.
        budget -= it->text.size();
        if (budget < 0)
            return fail(QStringLiteral("工作表中的公式过多，文件过大，无法读取。"));
        // Moves the references by the distance from the master: for A2*2 in B2, a follower in B5
        // lies 3 rows down and gets A5*2.
        formulas->texts[cell.formula] =
            shiftFormula(it->text, cell.row - it->row, cell.column - it->column);
    }
    return true;
}

void Reader::orderCells()
{
    auto before = [](const StoredCell& a, const StoredCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // Files normally list cells in order, so the sort is often not needed. It is stable, so of two
    // cells with the same position the earlier one in the file stays first, and that is the one
    // find returns.
    if (!std::is_sorted(d->cells.begin(), d->cells.end(), before))
        std::stable_sort(d->cells.begin(), d->cells.end(), before);
    for (const StoredCell& c : d->cells) {
        // Cells that carry only a style do not extend the used area.
        if (!c.value.isEmpty() || c.formula >= 0) {
            d->lastRow = std::max(d->lastRow, c.row);
            d->lastColumn = std::max(d->lastColumn, c.column);
        }
    }
}

// Collects the text inside the current element: a:t runs with paragraphs on separate
// lines (rich text), or c:v / cx:v values (cached references). `ref` receives a c:f
// reference, for writers that leave out the cached value.
QString readTextBody(QXmlStreamReader& r, QString* ref = nullptr)
{
    QString text;
    // Counts open elements as in readRichText, so the loop ends at the end tag of the element it
    // was called on.
    int depth = 1;
    int paragraphs = 0;
    while (depth > 0 && !r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const Ns ns = xml::nsOf(r.namespaceUri());
        if (ns == Ns::Drawing && r.name() == "p"_L1) {
            // The break goes before each paragraph but the first: "A" and "B" give two lines with
            // no line end after "B".
            if (paragraphs++ > 0)
                text += QLatin1Char('\n');
            ++depth;
        } else if ((ns == Ns::Drawing && r.name() == "t"_L1) ||
                   ((ns == Ns::Chart || ns == Ns::ChartEx) && r.name() == "v"_L1)) {
            text += r.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (ref && (ns == Ns::Chart || ns == Ns::ChartEx) && r.name() == "f"_L1) {
            *ref = r.readElementText(QXmlStreamReader::SkipChildElements);
        } else {
            ++depth;
        }
    }
    return text;
}

// The text of a c:tx element (of a title or a series).
TextSource readTx(QXmlStreamReader& r)
{
    TextSource source;
    while (r.readNextStartElement()) {
        if (r.name() == "v"_L1)
            source.text += r.readElementText(QXmlStreamReader::SkipChildElements);
        else if (r.name() == "rich"_L1 || r.name() == "strRef"_L1 || r.name() == "txData"_L1)
            source.text += readTextBody(r, &source.ref);
        else
            r.skipCurrentElement();
    }
    return source;
}

// What is gathered from a chart part before chartTypeText and readChart turn it into the final
// type and title.
struct ChartReading
{
    QString typeName; // "barChart", ...
    QString barDir = QStringLiteral("col");
    QString grouping;
    QString style;
    // Counts the series of all chart groups, since the automatic title depends on there being
    // exactly one.
    int series = 0;
    TextSource seriesName;
    bool hasTitle = false;
    TextSource title;
    bool autoTitleDeleted = false;
};

// In a combined chart only the first group sets direction, grouping and style, while series are
// counted in every group. With `first` false those elements are skipped.
void readChartGroup(QXmlStreamReader& r, ChartReading* c, bool first)
{
    while (r.readNextStartElement()) {
        const QString val = xml::attr(r, "val"_L1);
        if (first && r.name() == "barDir"_L1) {
            c->barDir = val;
        } else if (first && r.name() == "grouping"_L1) {
            c->grouping = val;
        } else if (first && (r.name() == "radarStyle"_L1 || r.name() == "ofPieType"_L1)) {
            c->style = val;
        } else if (r.name() == "ser"_L1) {
            // Only the first series is opened for its name; later ones are counted and skipped.
            if (++c->series == 1) {
                while (r.readNextStartElement()) {
                    if (r.name() == "tx"_L1)
                        c->seriesName = readTx(r);
                    else
                        r.skipCurrentElement();
                }
                // The inner loop has already consumed the whole series. Falling through to
                // skipCurrentElement would skip the rest of the enclosing group.
                continue;
            }
        }
        r.skipCurrentElement();
    }
}

void readChartElement(QXmlStreamReader& r, ChartReading* c)
{
    while (r.readNextStartElement()) {
        if (xml::nsOf(r.namespaceUri()) != Ns::Chart) {
            r.skipCurrentElement();
        } else if (r.name() == "title"_L1) {
            c->hasTitle = true;
            while (r.readNextStartElement()) {
                if (r.name() == "tx"_L1)
                    c->title = readTx(r);
                else
                    r.skipCurrentElement();
            }
        } else if (r.name() == "autoTitleDeleted"_L1) {
            // The element without a value means true.
            c->autoTitleDeleted = xml::onOff(r.attributes().value("val"_L1), true);
            r.skipCurrentElement();
        } else if (r.name() == "plotArea"_L1) {
            while (r.readNextStartElement()) {
                // Each child whose name ends in "Chart" is a chart group; axes and layout are
                // skipped. The first group names the type of the whole chart.
                if (xml::nsOf(r.namespaceUri()) == Ns::Chart && r.name().endsWith("Chart"_L1)) {
                    const bool first = c->typeName.isEmpty();
                    if (first)
                        c->typeName = r.name().toString();
                    readChartGroup(r, c, first);
                } else {
                    r.skipCurrentElement();
                }
            }
        } else {
            r.skipCurrentElement();
        }
    }
}

QString chartTypeText(const ChartReading& c)
{
    QString base = c.typeName;
    // Safe to cut without a test, because readChartElement stores only names that end in "Chart".
    base.chop(5); // "Chart"
    if (base == "bar"_L1 || base == "bar3D"_L1) {
        // A barChart with direction "col" and grouping "stacked" gives "bar/col/stacked". Missing
        // parts are filled with "col" and "clustered", so the name has three parts in each case.
        return base + QLatin1Char('/') + (c.barDir.isEmpty() ? QStringLiteral("col") : c.barDir) +
               QLatin1Char('/') + (c.grouping.isEmpty() ? QStringLiteral("clustered") : c.grouping);
    }
    if (base.startsWith("line"_L1) || base.startsWith("area"_L1)) {
        // The standard grouping is left out of the name: a standard lineChart is "line", a stacked
        // one "line/stacked".
        if (!c.grouping.isEmpty() && c.grouping != "standard"_L1)
            return base + QLatin1Char('/') + c.grouping;
        return base;
    }
    if (base == "radar"_L1 && c.style == "filled"_L1)
        return QStringLiteral("radar/filled");
    if (base == "ofPie"_L1)
        return base + QLatin1Char('/') + (c.style.isEmpty() ? QStringLiteral("pie") : c.style);
    return base;
}

ChartInfo Reader::readChart(const QString& part, bool chartEx)
{
    ChartInfo info;
    QByteArray bytes;
    // A chart part that is missing or unreadable gives an empty ChartInfo and does not make the
    // sheet fail, so the number of charts stays right.
    if (!zip.contains(part) || !zip.read(part, &bytes))
        return info;
    QXmlStreamReader r(bytes);
    ChartReading c;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!chartEx && xml::isElement(r, Ns::Chart, "chart"_L1)) {
            readChartElement(r, &c);
            // The chart element holds all that is wanted, so the rest of the part is not parsed.
            break;
        }
        if (chartEx && xml::isElement(r, Ns::ChartEx, "title"_L1)) {
            c.hasTitle = true;
            c.title.text = readTextBody(r);
        } else if (chartEx && xml::isElement(r, Ns::ChartEx, "series"_L1)) {
            if (++c.series == 1) {
                // The layout of the first series names the type, so a layoutId of "waterfall"
                // gives "chartex/waterfall".
                c.typeName = QStringLiteral("chartex/") + xml::attr(r, "layoutId"_L1);
            }
        }
    }
    if (chartEx) {
        info.type = c.typeName.isEmpty() ? QStringLiteral("chartex") : c.typeName;
        info.title = c.title.text;
        return info;
    }
    info.type = c.typeName.isEmpty() ? QString() : chartTypeText(c);
    // The title the user sees: its own text, else the automatic one, which is the series
    // name of a chart with exactly one named series.
    const QString title = textOf(c.title);
    // A title element without text of its own still shows the automatic title, and so does a chart
    // without the element unless autoTitleDeleted is set.
    if (c.hasTitle && !title.isEmpty())
        info.title = title;
    else if ((c.hasTitle || !c.autoTitleDeleted) && c.series == 1)
        info.title = textOf(c.seriesName);
    return info;
}

// The text, or the value of the cell a reference names when the cache is missing and the
// cell is on this sheet.
QString Reader::textOf(const TextSource& source) const
{
    if (!source.text.isEmpty() || source.ref.isEmpty())
        return source.text;
    const qsizetype bang = source.ref.lastIndexOf(QLatin1Char('!'));
    // Without a '!' the index is -1, and max turns that into an empty sheet name, which is taken
    // as this sheet.
    QString sheet = source.ref.left(std::max<qsizetype>(bang, 0)).trimmed();
    if (sheet.startsWith(QLatin1Char('=')))
        sheet.remove(0, 1);
    if (sheet.size() >= 2 && sheet.startsWith(QLatin1Char('\'')) &&
        sheet.endsWith(QLatin1Char('\''))) {
        // Takes off the quotes and undoes the doubling inside them: 'Bob''s' becomes Bob's.
        sheet = sheet.mid(1, sheet.size() - 2);
        sheet.replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    // Only one sheet is loaded, so a reference to another one has no value to offer. Excel ignores
    // case in sheet names, hence the comparison.
    if (!sheet.isEmpty() && sheet.compare(d->sheetName, Qt::CaseInsensitive) != 0)
        return {};
    // Of a range, the first cell supplies the text.
    const QString cell = source.ref.mid(bang + 1).section(QLatin1Char(':'), 0, 0).trimmed();
    int row = 0, column = 0;
    if (!parseCellName(cell, &row, &column))
        return {};
    // find needs sorted cells, which holds because run reads the drawing after the sheet.
    const StoredCell* stored = d->find(row, column);
    return stored ? stored->value : QString();
}

// Lists the charts in the order of the drawing, then resolves their ids and reads each part. A
// damaged drawing is an error, whereas a damaged chart is not.
bool Reader::readDrawing(const QString& part)
{
    QByteArray bytes;
    if (!readPart(part, &bytes))
        return false;
    QXmlStreamReader r(bytes);
    QList<QPair<QString, bool>> ids; // relationship id, Office 2016 chart
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        // An Office 2016 chart is stored with a Fallback for older programs. Reading that as well
        // could count one chart twice.
        if (xml::isElement(r, Ns::Compatibility, "Fallback"_L1))
            r.skipCurrentElement();
        else if (xml::isElement(r, Ns::Chart, "chart"_L1))
            ids.append({xml::relationshipId(r), false});
        else if (xml::isElement(r, Ns::ChartEx, "chart"_L1))
            ids.append({xml::relationshipId(r), true});
    }
    if (r.hasError())
        return fail(xmlError(part, r));
    QList<xml::Relationship> rels;
    if (!readRels(part, &rels))
        return false;
    if (ids.size() > kMaxCharts)
        return fail(QStringLiteral("工作表中的图表超过 %1 个，文件可能已损坏。").arg(kMaxCharts));
    QHash<QString, QString> targets;
    for (const auto& rel : std::as_const(rels))
        targets.insert(rel.id, rel.target);
    QHash<QString, ChartInfo> read; // a part named twice is read once
    for (const auto& [id, chartEx] : std::as_const(ids)) {
        // An id without a relationship gives an empty target; an entry is still added to d->charts
        // below.
        const QString target = targets.value(id);
        // The two kinds are parsed differently, so the same part may need two results; the suffix
        // keeps them apart.
        const QString key = target + (chartEx ? QStringLiteral("#ex") : QString());
        if (!read.contains(key))
            read.insert(key, readChart(target, chartEx));
        d->charts.append(read.value(key));
    }
    return true;
}

} // namespace

// Binary search, so the cells must be ordered by row and then column. The pointer refers into the
// vector and is valid only while that is not changed.
const StoredCell* WorkbookData::find(int row, int column) const
{
    const auto it =
        std::lower_bound(cells.begin(), cells.end(), std::pair(row, column),
                         [](const StoredCell& c, const std::pair<int, int>& key) {
                             return c.row != key.first ? c.row < key.first : c.column < key.second;
                         });
    // The search returns the first cell not before the wanted one, which may be a later cell, so
    // the position has to be compared.
    if (it == cells.end() || it->row != row || it->column != column)
        return nullptr;
    return &*it;
}

int WorkbookData::defaultStyleAt(int row, int column) const
{
    // A row's style goes before the column's, as in Excel.
    const auto it = rowStyles.constFind(row);
    if (it != rowStyles.constEnd())
        return *it;
    // Column ranges are kept sorted by their first column.
    auto after = std::upper_bound(columnStyles.begin(), columnStyles.end(), column,
                                  [](int col, const ColumnStyle& c) { return col < c.first; });
    // The search gives the first range that starts after the column, so only the one before can
    // contain it. With ranges 1 to 3 and 5 to 8, column 4 is checked against the first, lies
    // beyond its end, and gets style 0.
    if (after != columnStyles.begin() && column <= std::prev(after)->last)
        return std::prev(after)->style;
    return 0;
}

// Gives the same answer for cells that readCell left out, since it drops them only when their
// style is the default one.
int WorkbookData::styleAt(int row, int column) const
{
    if (const StoredCell* c = find(row, column))
        return c->style;
    return defaultStyleAt(row, column);
}

bool looksLikeXlsx(const QByteArray& bytes)
{
    // The signature of a ZIP local file header. Other ZIP-based files begin the same way, so this
    // is a quick test and no proof that a workbook is inside.
    return bytes.startsWith("PK\x03\x04");
}

std::shared_ptr<WorkbookData> readXlsx(PartSource& parts, int sheet)
{
    auto d = std::make_shared<WorkbookData>();
    Reader reader(d.get(), parts);
    if (!reader.run(sheet)) {
        // The failed object is built anew so that cells or styles read before the error do not
        // reach the caller.
        auto failed = std::make_shared<WorkbookData>();
        failed->error = d->error;
        return failed;
    }
    return d;
}

std::shared_ptr<WorkbookData> readXlsx(const QByteArray& bytes, int sheet)
{
    ZipPackage zip;
    // A package that cannot be opened is reported like a failed read: the result is not null, and
    // its error text says why.
    if (!zip.open(bytes)) {
        auto failed = std::make_shared<WorkbookData>();
        failed->error = zip.error();
        return failed;
    }
    return readXlsx(zip, sheet);
}

} // namespace core
