// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/writer.h"

#include "core/workbook/formula.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <list>

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <windows.h>
#endif

namespace core {

namespace {

// Turns cells and charts collected in memory into a one-sheet .xlsx file through libxlsxwriter.
// The setters only fill a map keyed by 1-based row and column, and nothing reaches the library
// until save or toBytes is called. Both go through writeFile to writeFileAt, which checks the
// content with refusal, creates the workbook, writes cells and then charts through one Output, and
// closes the workbook to produce the file. Output keeps the first library error, and the writing
// loops stop on it. The lookup functions at the top map the style names to library constants, some
// of them by position in an array, so the order of those arrays matters.
int indexOf(const char* const* names, int count, const QString& name, int absent)
{
    for (int i = 0; i < count; ++i) {
        if (name == QLatin1StringView(names[i]))
            return i;
    }
    return absent;
}

// The position in the list is the value of the library's border constant: "thin" stands at 1,
// which is LXW_BORDER_THIN, and "slantDashDot" at 13. An entry moved or inserted would shift every
// later style, and the count passed below must follow the list. An empty or unknown name gives no
// border.
uint8_t borderStyle(const QString& name)
{
    static const char* const names[] = {"none",
                                        "thin",
                                        "medium",
                                        "dashed",
                                        "dotted",
                                        "thick",
                                        "double",
                                        "hair",
                                        "mediumDashed",
                                        "dashDot",
                                        "mediumDashDot",
                                        "dashDotDot",
                                        "mediumDashDotDot",
                                        "slantDashDot"};
    return uint8_t(indexOf(names, 14, name, LXW_BORDER_NONE));
}

// Works by position like borderStyle: "general" at 0 equals LXW_ALIGN_NONE and "distributed" at 7
// equals LXW_ALIGN_DISTRIBUTED.
uint8_t horizontalAlign(const QString& name)
{
    static const char* const names[] = {"general", "left",    "center",           "right",
                                        "fill",    "justify", "centerContinuous", "distributed"};
    return uint8_t(indexOf(names, 8, name, LXW_ALIGN_NONE));
}

uint8_t verticalAlign(const QString& name)
{
    static const char* const names[] = {"top", "bottom", "center", "justify", "distributed"};
    // Position 0 is a real answer here ("top"), so an unknown name needs -1 to be told apart from
    // it.
    const int i = indexOf(names, 5, name, -1);
    // The vertical constants follow the horizontal ones in the same enum, so the position is an
    // offset: "center" at 2 gives LXW_ALIGN_VERTICAL_TOP + 2, which is LXW_ALIGN_VERTICAL_CENTER.
    return i < 0 ? uint8_t(LXW_ALIGN_NONE) : uint8_t(LXW_ALIGN_VERTICAL_TOP + i);
}

uint8_t underlineStyle(const QString& name)
{
    static const char* const names[] = {"none", "single", "double", "singleAccounting",
                                        "doubleAccounting"};
    return uint8_t(indexOf(names, 5, name, LXW_UNDERLINE_NONE));
}

// Names are matched exactly and as a whole, so "bar" without direction and grouping finds nothing.
// LXW_CHART_NONE is the answer for a name outside the table, and writeCharts turns it into an
// error.
uint8_t chartType(const QString& type)
{
    static const struct
    {
        const char* name;
        uint8_t type;
    } types[] = {
        {"area", LXW_CHART_AREA},
        {"area/stacked", LXW_CHART_AREA_STACKED},
        {"area/percentStacked", LXW_CHART_AREA_STACKED_PERCENT},
        {"bar/bar/clustered", LXW_CHART_BAR},
        {"bar/bar/stacked", LXW_CHART_BAR_STACKED},
        {"bar/bar/percentStacked", LXW_CHART_BAR_STACKED_PERCENT},
        {"bar/col/clustered", LXW_CHART_COLUMN},
        {"bar/col/stacked", LXW_CHART_COLUMN_STACKED},
        {"bar/col/percentStacked", LXW_CHART_COLUMN_STACKED_PERCENT},
        {"doughnut", LXW_CHART_DOUGHNUT},
        {"line", LXW_CHART_LINE},
        {"line/stacked", LXW_CHART_LINE_STACKED},
        {"line/percentStacked", LXW_CHART_LINE_STACKED_PERCENT},
        {"pie", LXW_CHART_PIE},
        {"scatter", LXW_CHART_SCATTER},
        {"radar", LXW_CHART_RADAR},
        {"radar/filled", LXW_CHART_RADAR_FILLED},
    };
    for (const auto& t : types) {
        if (type == QLatin1StringView(t.name))
            return t.type;
    }
    return LXW_CHART_NONE;
}

// An apostrophe inside the name is doubled, as Excel's formula syntax requires: Bob's becomes
// 'Bob''s'. Quoting without regard to the name also covers names with spaces.
QString quotedSheet(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// "A1:A5" as "='Sheet'!$A$1:$A$5"; a text starting with '=' is taken as it is.
QString absoluteRange(const QString& sheet, const QString& range)
{
    // An empty range stays empty, which lets writeCharts tell that a chart has no categories.
    if (range.isEmpty() || range.startsWith(QLatin1Char('=')))
        return range;
    QStringList ends;
    for (const QString& end : range.split(QLatin1Char(':'))) {
        int row = 0, column = 0;
        // One end that is no cell name sends the whole text on with '=' in front and no sheet
        // name, and ends already converted are dropped.
        if (!parseCellName(end, &row, &column))
            return QLatin1Char('=') + range;
        const QString name = cellName(row, column);
        // Finds where the column letters stop, to put a '$' before each half: in "B12" the count
        // is 1, which gives "$B$12".
        qsizetype digits = 0;
        while (digits < name.size() && !name[digits].isDigit())
            ++digits;
        ends.append(QLatin1Char('$') + name.left(digits) + QLatin1Char('$') + name.mid(digits));
    }
    return QLatin1Char('=') + quotedSheet(sheet) + QLatin1Char('!') + ends.join(QLatin1Char(':'));
}

QString sheetNameRefusal(const QString& sheetName)
{
    return QStringLiteral("工作表名称“%1”无效（不超过 31 个字符，不能含 [ ] : * ? / \\）。")
        .arg(sheetName);
}

} // namespace

WorkbookWriter::WorkbookWriter(const QString& sheetName) : m_sheetName(sheetName) {}

// Inserting into the map replaces what was at that position, value and style together, so the last
// setter called for a cell wins.
void WorkbookWriter::setText(int row, int column, const QString& text, const CellStyle& style)
{
    m_cells.insert({row, column}, {Kind::Text, text, 0, style});
}

void WorkbookWriter::setNumber(int row, int column, double value, const CellStyle& style)
{
    m_cells.insert({row, column}, {Kind::Number, QString(), value, style});
}

// The formula is written without a computed result. libxlsxwriter stores 0 as its value and leaves
// the calculation to the program that opens the file.
void WorkbookWriter::setFormula(int row, int column, const QString& formula, const CellStyle& style)
{
    m_cells.insert({row, column}, {Kind::Formula, formula, 0, style});
}

// This also replaces a text, number or formula set earlier at the position. A cell that needs both
// a value and a look takes its style through the setter of the value.
void WorkbookWriter::setStyle(int row, int column, const CellStyle& style)
{
    m_cells.insert({row, column}, {Kind::Blank, QString(), 0, style});
}

// One workbook being written: libxlsxwriter keeps pointers to some strings until the
// workbook is closed, and a format is made once for every style in use.
class WorkbookWriter::Output
{
public:
    Output(lxw_workbook* workbook, lxw_worksheet* sheet, bool centred)
        : workbook(workbook), sheet(sheet), m_centred(centred)
    {
    }
    // The returned pointer is valid as long as this object lives, so the object must outlast
    // workbook_close.
    const char* utf8(const QString& s)
    {
        m_keep.push_back(s.toUtf8());
        return m_keep.back().constData();
    }
    lxw_format* formatFor(const CellStyle& s);

    lxw_workbook* const workbook;
    lxw_worksheet* const sheet;
    // The first failure of a library call; once it is set, no further cell or chart is started.
    lxw_error error = LXW_NO_ERROR;

private:
    void apply(lxw_format* f, const CellStyle& s);

    bool m_centred;
    // A list never moves its elements when it grows, so pointers handed out earlier by utf8 stay
    // good.
    std::list<QByteArray> m_keep;
    QList<QPair<CellStyle, lxw_format*>> m_formats;
};

lxw_format* WorkbookWriter::Output::formatFor(const CellStyle& s)
{
    // A null format means the library's default look. With centring on, even a plain cell needs a
    // format of its own, because a cell's format takes the place of its column's.
    if (s == CellStyle() && !m_centred)
        return nullptr;
    for (const auto& [style, format] : std::as_const(m_formats)) {
        if (style == s)
            return format;
    }
    // The workbook owns the format and frees it in workbook_close, so the list holds plain
    // pointers.
    lxw_format* f = workbook_add_format(workbook);
    apply(f, s);
    m_formats.append({s, f});
    return f;
}

void WorkbookWriter::Output::apply(lxw_format* f, const CellStyle& s)
{
    if (!s.fontName.isEmpty())
        format_set_font_name(f, utf8(s.fontName));
    if (s.fontSize > 0)
        format_set_font_size(f, s.fontSize);
    if (s.bold)
        format_set_bold(f);
    if (s.italic)
        format_set_italic(f);
    if (!s.underline.isEmpty())
        format_set_underline(f, underlineStyle(s.underline));
    if (!s.color.isEmpty()) {
        // "FF0000" is read as hexadecimal 0xFF0000. The library takes colour 0 as "not set" and
        // has a separate constant for black, hence the exchange below. Text that is not
        // hexadecimal also reads as 0 and comes out black.
        const uint rgb = s.color.toUInt(nullptr, 16);
        format_set_font_color(f, rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb));
    }
    format_set_left(f, borderStyle(s.borderLeft));
    format_set_right(f, borderStyle(s.borderRight));
    format_set_top(f, borderStyle(s.borderTop));
    format_set_bottom(f, borderStyle(s.borderBottom));
    if (!s.horizontal.isEmpty())
        format_set_align(f, horizontalAlign(s.horizontal));
    // The cell's own vertical alignment goes before the centring of the sheet. format_set_align
    // serves both directions and tells them apart by the value, so this call does not undo the
    // horizontal one above.
    if (!s.vertical.isEmpty())
        format_set_align(f, verticalAlign(s.vertical));
    else if (m_centred)
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
}

// Runs before the workbook is created, so a refused book leaves no file. It also protects
// writeCells, where row - 1 is cast to an unsigned type and row 0 would become a huge index.
QString WorkbookWriter::refusal(const QString& sheetName) const
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const QString name = cellName(it.key().first, it.key().second);
        if (name.isEmpty())
            return QStringLiteral("单元格位置（第 %1 行，第 %2 列）超出工作表范围。")
                .arg(it.key().first)
                .arg(it.key().second);
        // size() counts UTF-16 units, so a character outside the basic plane counts as two towards
        // the limit.
        if (it->kind == Kind::Text && it->text.size() > 32767)
            return QStringLiteral("单元格 %1 的文本超过 32767 个字符，Excel 工作簿存不下。")
                .arg(name);
    }
    // Matches a character Excel forbids in sheet names, or an apostrophe at the start or the end.
    static const QRegularExpression badName(QStringLiteral("[\\[\\]:*?/\\\\]|^'|'$"));
    if (sheetName.size() > 31 || sheetName.contains(badName))
        return sheetNameRefusal(sheetName);
    return {};
}

void WorkbookWriter::writeCells(Output& out) const
{
    // A column format reaches the cells that are never written. The range runs from 0 to the last
    // column, and the width is the default one because the call sets width and format together.
    if (m_centred)
        worksheet_set_column(out.sheet, 0, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH,
                             out.formatFor(CellStyle()));
    for (auto it = m_cells.cbegin(); it != m_cells.cend() && out.error == LXW_NO_ERROR; ++it) {
        // The map counts from 1 and the library from 0: cell A1 is {1, 1} here and 0, 0 there.
        const lxw_row_t row = lxw_row_t(it.key().first - 1);
        const lxw_col_t col = lxw_col_t(it.key().second - 1);
        lxw_format* f = out.formatFor(it->style);
        switch (it->kind) {
        case Kind::Text:
            // An empty text is written as a blank cell to keep its look. Without a format the
            // library ignores a blank.
            out.error = it->text.isEmpty()
                            ? worksheet_write_blank(out.sheet, row, col, f)
                            : worksheet_write_string(out.sheet, row, col, out.utf8(it->text), f);
            break;
        case Kind::Number:
            out.error = worksheet_write_number(out.sheet, row, col, it->number, f);
            break;
        case Kind::Formula:
            out.error = worksheet_write_formula(out.sheet, row, col, out.utf8(it->text), f);
            break;
        case Kind::Blank:
            out.error = worksheet_write_blank(out.sheet, row, col, f);
            break;
        }
    }
}

// Returns false only for an unsupported chart type, with the message in `error`. A library failure
// stays in out.error and the result is still true, so that writeFileAt words the message for it.
bool WorkbookWriter::writeCharts(Output& out, const QString& sheetName, QString* error) const
{
    for (const ChartDefinition& wanted : m_charts) {
        if (out.error != LXW_NO_ERROR)
            return true;
        const uint8_t type = chartType(wanted.type);
        if (type == LXW_CHART_NONE) {
            *error = QStringLiteral("不支持的图表类型“%1”。").arg(wanted.type);
            return false;
        }
        lxw_chart* chart = workbook_add_chart(out.workbook, type);
        const QString categories = absoluteRange(sheetName, wanted.categories);
        for (qsizetype i = 0; i < wanted.values.size(); ++i) {
            lxw_chart_series* series =
                chart_add_series(chart, categories.isEmpty() ? nullptr : out.utf8(categories),
                                 out.utf8(absoluteRange(sheetName, wanted.values[i])));
            // Names may be fewer than values: with two ranges and one name, the second series
            // keeps the automatic name.
            if (series && i < wanted.names.size() && !wanted.names[i].isEmpty())
                chart_series_set_name(series, out.utf8(wanted.names[i]));
        }
        if (!wanted.title.isEmpty())
            chart_title_set_name(chart, out.utf8(wanted.title));
        out.error = worksheet_insert_chart(out.sheet, lxw_row_t(wanted.row - 1),
                                           lxw_col_t(wanted.column - 1), chart);
    }
    return true;
}

#ifdef Q_OS_WIN
namespace {

// libxlsxwriter, built with MinGW, opens its files with the C library's fopen, which takes the
// ANSI code page. The folder's short (8.3) name is plain ASCII where the volume keeps them.
QString shortFolder(const QString& folder)
{
    const std::wstring wide = QDir::toNativeSeparators(folder).toStdWString();
    wchar_t out[MAX_PATH];
    const DWORD n = GetShortPathNameW(wide.c_str(), out, MAX_PATH);
    // Zero means the call failed. A value of MAX_PATH or more is the size it would have needed,
    // and the buffer then holds no usable name.
    if (n == 0 || n >= MAX_PATH)
        return {};
    const QString shortName = QString::fromWCharArray(out, int(n));
    // On a volume without short names the long one may come back, so the result counts only if it
    // survives the trip through the code page.
    return QString::fromLocal8Bit(shortName.toLocal8Bit()) == shortName ? shortName : QString();
}

} // namespace
#endif

bool WorkbookWriter::writeFile(const QString& path, QString* error) const
{
#ifdef Q_OS_WIN
    // Characters that the code page lacks are replaced in the conversion, so a path that comes
    // back changed cannot be opened by its narrow form.
    if (QString::fromLocal8Bit(path.toLocal8Bit()) != path) {
        // Written beside it under a plain name, then moved into place.
        const QString folder = shortFolder(QFileInfo(path).absolutePath());
        if (folder.isEmpty()) {
            *error = QStringLiteral("无法创建工作簿文件：路径中有本机代码页不支持的字符。");
            return false;
        }
        const QString temp = folder + QStringLiteral("\\~tandrel-") +
                             QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".xlsx");
        if (!writeFileAt(temp, error))
            return false;
        const std::wstring from = temp.toStdWString();
        const std::wstring to = QDir::toNativeSeparators(path).toStdWString();
        // The wide call can name the real destination. Source and destination are in the same
        // folder, so the move is a rename on one volume.
        if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            QFile::remove(temp);
            *error = QStringLiteral("无法创建工作簿文件。");
            return false;
        }
        return true;
    }
#endif
    return writeFileAt(path, error);
}

bool WorkbookWriter::writeFileAt(const QString& path, QString* error) const
{
    const QString sheetName = m_sheetName.isEmpty() ? QStringLiteral("Sheet1") : m_sheetName;
    if (const QString why = refusal(sheetName); !why.isEmpty()) {
        *error = why;
        return false;
    }
#ifdef Q_OS_WIN
    // Its temporary files too: the C library's own temp folder may be neither writable nor
    // in the code page.
    QByteArray tmpdir = QDir::toNativeSeparators(QFileInfo(path).absolutePath()).toLocal8Bit();
    // Zeroed so that options not set here keep their defaults. tmpdir points into the array above,
    // which lives until the function returns.
    lxw_workbook_options options = {};
    options.tmpdir = tmpdir.data();
    lxw_workbook* wb = workbook_new_opt(path.toLocal8Bit().constData(), &options);
#else
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
#endif
    if (!wb) {
        *error = QStringLiteral("无法创建工作簿文件。");
        return false;
    }
    const QByteArray sheetUtf8 = sheetName.toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetUtf8.constData());
    if (!ws) {
        // workbook_close also frees the workbook, so the early exits have to call it too.
        workbook_close(wb);
        *error = sheetNameRefusal(sheetName);
        return false;
    }
    Output out(wb, ws, m_centred);
    writeCells(out);
    if (!writeCharts(out, sheetName, error)) {
        workbook_close(wb);
        return false;
    }
    // The package is put together and written only here, so a full disk, for example, shows up in
    // this result. An error from an earlier step is kept in preference to it.
    const lxw_error closed = workbook_close(wb);
    if (out.error == LXW_NO_ERROR)
        out.error = closed;
    if (out.error != LXW_NO_ERROR) {
        *error =
            QStringLiteral("写入工作簿失败：%1").arg(QString::fromUtf8(lxw_strerror(out.error)));
        return false;
    }
    return true;
}

// An empty result means failure. The temporary folder is deleted with its content when `dir` goes
// out of scope, on the error paths as well.
QByteArray WorkbookWriter::toBytes(QString* error) const
{
    QString ignored;
    QString& err = error ? *error : ignored;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        err = QStringLiteral("无法创建临时文件夹。");
        return {};
    }
    const QString temp = dir.filePath(QStringLiteral("book.xlsx"));
    if (!writeFile(temp, &err))
        return {};
    // Declared after `dir` and therefore destroyed before it, so the file is closed when the
    // folder is removed.
    QFile file(temp);
    if (!file.open(QIODevice::ReadOnly)) {
        err = QStringLiteral("无法读取刚写入的工作簿。");
        return {};
    }
    return file.readAll();
}

bool WorkbookWriter::save(const QString& path, QString* error) const
{
    // Written under a plain temporary name first: libxlsxwriter takes a narrow path, and
    // a failure must not leave half a file at the destination.
    QString ignored;
    QString& err = error ? *error : ignored;
    const QByteArray bytes = toBytes(&err);
    // A written .xlsx is a ZIP archive and never empty, so emptiness stands for an error whose
    // text is already in err.
    if (bytes.isEmpty())
        return false;
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and replaces the destination only in commit, so an
    // existing file survives a failure in any of the three steps.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        err = QStringLiteral("无法保存文件“%1”：%2").arg(path, out.errorString());
        return false;
    }
    return true;
}

} // namespace core
