// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/workbook.h"

#include "core/workbook/convert.h"
#include "core/workbook/xlsvalues.h"
#include "core/workbook/xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace core {

namespace {

// Opens spreadsheet files and answers questions about one sheet of them. The first bytes decide
// the route: .xlsx content goes straight to the reader, .xls and .ods content is converted first,
// and other content is refused. A file on disk is loaded and passed to the same code that takes
// bytes, except for values-only imports, which try a direct .xls reader first. The outcome is an
// immutable WorkbookData shared between copies of a Workbook. A failure is also a Workbook, one
// whose data carries an error message, and its accessors return empty values.
constexpr qint64 kMaxFileBytes = 256ll << 20;

// Stands in for the missing data of a default-constructed Workbook. It is built on first use and
// lives until the program ends, so returning a reference is fine.
const WorkbookData& emptyData()
{
    static const WorkbookData data = [] {
        WorkbookData d;
        d.error = QStringLiteral("没有打开工作簿。");
        d.styles.append(CellFormat());
        return d;
    }();
    return data;
}

bool isOpenDocument(const QByteArray& bytes)
{
    // An ODF package starts with its uncompressed "mimetype" entry.
    return bytes.startsWith("PK\x03\x04") && bytes.mid(30, 8) == "mimetype" &&
           bytes.mid(38, 60).contains("opendocument.spreadsheet");
}

bool isCompoundFile(const QByteArray& bytes)
{
    return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// LibreOffice writes no program name into an .xls file, but its WRITEACCESS record (0x5C, 112
// bytes) always names the user "Calc", where Excel writes the user's name. The record lies at
// the start of the Workbook stream, so within one sector of the file.
bool savedByLibreOfficeXls(const QByteArray& bytes)
{
    // The length is given because the pattern holds zero bytes, at which a plain C string would
    // end: 7 bytes plus 4 letters make 11. "Calc" is a separate literal because its "Ca" would
    // otherwise be read as more hex digits of the escape before it.
    static const QByteArray record("\x5C\x00\x70\x00\x04\x00\x00"
                                   "Calc",
                                   11);
    // Looks at the first 1 MB only, so a large file is not searched to its end.
    return bytes.left(1 << 20).contains(record);
}

} // namespace

// Leaves `d` null, which isOpen() and errorString() both allow for.
Workbook::Workbook() = default;

Workbook::Workbook(std::shared_ptr<const WorkbookData> data) : d(std::move(data)) {}

// The message must not be empty: an empty error is what marks a workbook as open.
Workbook Workbook::failure(const QString& message)
{
    auto data = std::make_shared<WorkbookData>();
    data->error = message;
    return Workbook(std::move(data));
}

Workbook Workbook::open(const QString& path, int sheet)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return failure(QStringLiteral("找不到文件“%1”。").arg(shown));
    if (info.isDir())
        return failure(QStringLiteral("“%1”是文件夹，不是工作簿文件。").arg(shown));
    // Checked before reading, so that an oversized file is not loaded. The shift by 20 turns the
    // limit back into megabytes for the message: 256.
    if (info.size() > kMaxFileBytes)
        return failure(QStringLiteral("文件“%1”过大（超过 %2 MB），无法读取。")
                           .arg(shown)
                           .arg(kMaxFileBytes >> 20));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("无法打开文件“%1”：没有读取权限，或文件正被其他程序占用。").arg(shown));
    // Asks for one byte more than the limit. A file that grew after the size check then comes out
    // too large and is refused by fromBytes, instead of being cut off unnoticed.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // read() returns a short or empty array on failure, so only error() tells a failed read from a
    // short file.
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("读取文件“%1”时出错：%2").arg(shown, file.errorString()));
    return fromBytes(bytes, shown, sheet);
}

// Eight bytes are enough to recognise the container. When the direct reader returns nothing, or
// the file is of another kind or cannot be opened, open() takes over and supplies the error
// message.
Workbook Workbook::openValues(const QString& path, int sheet)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && isCompoundFile(file.read(8))) {
        file.close();
        if (auto data = readXlsValues(path, sheet))
            return Workbook(std::move(data));
    }
    return open(path, sheet);
}

QString Workbook::formatOf(const QByteArray& bytes)
{
    // Tested before looksLikeXlsx because .ods and .xlsx are both ZIP packages. The returned name
    // also serves as the suffix for the converter.
    if (isOpenDocument(bytes))
        return QStringLiteral("ods");
    if (isCompoundFile(bytes))
        return QStringLiteral("xls"); // also an encrypted .xlsx, which LibreOffice refuses
    return looksLikeXlsx(bytes) ? QString() : QStringLiteral("?");
}

QString Workbook::errorPrefix(const QString& fileName)
{
    return fileName.isEmpty() ? QStringLiteral("无法读取工作簿：")
                              : QStringLiteral("无法读取工作簿“%1”：").arg(fileName);
}

// `xlsx` is what gets read; `original` is the file as the user supplied it and equals `xlsx` when
// nothing was converted. It is needed to tell who made an .xls file, which the converted package
// no longer shows.
Workbook Workbook::fromXlsx(const QByteArray& xlsx, const QByteArray& original,
                            const QString& fileName, int sheet)
{
    auto data = readXlsx(xlsx, sheet);
    if (!data->error.isEmpty())
        return failure(errorPrefix(fileName) + data->error);
    if (isCompoundFile(original)) // the converted package names LibreOffice, not the file's maker
        data->application =
            savedByLibreOfficeXls(original) ? QStringLiteral("LibreOffice") : QString();
    return Workbook(std::move(data));
}

Workbook Workbook::fromBytes(const QByteArray& bytes, const QString& fileName, int sheet)
{
    const QString prefix = errorPrefix(fileName);
    if (bytes.isEmpty())
        return failure(prefix + QStringLiteral("文件是空的。"));
    if (bytes.size() > kMaxFileBytes)
        return failure(prefix + QStringLiteral("文件过大。"));
    const QString format = formatOf(bytes);
    if (format == u"?")
        return failure(prefix +
                       QStringLiteral("这不是电子表格文件。请提供 Excel 工作簿（.xlsx）。"));
    // Starts as the input itself and is replaced only by a conversion; `bytes` stays unchanged for
    // fromXlsx.
    QByteArray xlsx = bytes;
    if (!format.isEmpty()) {
        QString error;
        if (!convertToXlsx(bytes, format, &xlsx, &error))
            return failure(prefix + error);
    }
    return fromXlsx(xlsx, bytes, fileName, sheet);
}

QList<Workbook> Workbook::fromBytesList(const QList<QByteArray>& books,
                                        const QStringList& fileNames)
{
    // Sized up front so that each outcome is stored at its input's index, whatever order the
    // conversions run in.
    QList<Workbook> result(books.size());
    QMap<QString, QList<qsizetype>> toConvert; // by format
    for (qsizetype i = 0; i < books.size(); ++i) {
        const QString format = formatOf(books[i]);
        // These need no conversion: fromBytes either reads the .xlsx at once or makes the fitting
        // error message. value(i) yields an empty name when `fileNames` is shorter than `books`.
        if (books[i].isEmpty() || books[i].size() > kMaxFileBytes || format == u"?" ||
            format.isEmpty())
            result[i] = fromBytes(books[i], fileNames.value(i));
        else
            toConvert[format].append(i);
    }
    for (auto it = toConvert.cbegin(); it != toConvert.cend(); ++it) {
        // A workbook that LibreOffice gets stuck on fails alone: the run is ended, and the
        // workbooks it did not reach go into another run.
        QList<qsizetype> pending = it.value();
        // Ends because a further round follows only a timeout, and each such round settles at
        // least one workbook. If of books 0 to 3 only 0 is finished at the timeout, 1 is reported
        // as failed, and 2 and 3 form the next run.
        while (!pending.isEmpty()) {
            QList<QByteArray> inputs;
            for (qsizetype i : pending)
                inputs.append(books[i]);
            QList<QByteArray> converted;
            QString error;
            bool timedOut = false;
            const bool ran =
                convertWorkbooks(inputs, QStringList(inputs.size(), it.key()),
                                 QStringLiteral("xlsx"), &converted, &error, &timedOut);
            QList<qsizetype> next;
            bool stuck = false;
            for (qsizetype k = 0; k < pending.size(); ++k) {
                const qsizetype i = pending[k];
                const QString prefix = errorPrefix(fileNames.value(i));
                // The run as a whole failed, so every pending workbook gets the same reason and
                // none is tried again.
                if (!ran) {
                    result[i] = failure(prefix + error);
                } else if (!converted.value(k).isEmpty()) {
                    result[i] = fromXlsx(converted[k], books[i], fileNames.value(i), 1);
                } else if (timedOut && stuck) {
                    next.append(i);
                } else if (timedOut) {
                    // The first workbook without a result is taken as the one that held up the
                    // run; the later ones get another chance.
                    stuck = true;
                    result[i] = failure(prefix + QStringLiteral("LibreOffice 处理这个工作簿超时，"
                                                                "文件可能已损坏。"));
                } else {
                    result[i] = failure(prefix + QStringLiteral("LibreOffice 无法打开这个工作簿，"
                                                                "文件可能已损坏。"));
                }
            }
            pending = next;
        }
    }
    return result;
}

// True only with data present and no error, which lets the accessors use `d` without a null check
// of their own.
bool Workbook::isOpen() const
{
    return d && d->error.isEmpty();
}

QString Workbook::errorString() const
{
    return d ? d->error : emptyData().error;
}

QString Workbook::application() const
{
    return isOpen() ? d->application : QString();
}

bool Workbook::savedByLibreOffice() const
{
    // Compares the beginning only, since a version may follow the name. A workbook that is not
    // open has an empty name and gives false.
    return application().startsWith(QStringLiteral("LibreOffice"));
}

QStringList Workbook::sheetNames() const
{
    return isOpen() ? d->sheetNames : QStringList();
}

QString Workbook::sheetName() const
{
    return isOpen() ? d->sheetName : QString();
}

QString Workbook::value(int row, int column) const
{
    if (!isOpen())
        return {};
    const StoredCell* c = d->find(row, column);
    return c ? c->value : QString();
}

int Workbook::lastRow() const
{
    return isOpen() ? d->lastRow : 0;
}

int Workbook::lastColumn() const
{
    return isOpen() ? d->lastColumn : 0;
}

CellFormat Workbook::format(int row, int column) const
{
    if (!isOpen())
        return {};
    const int style = d->styleAt(row, column);
    // A style index outside the list falls back to style 0, and value(0) gives a default
    // CellFormat if the list is empty.
    return style >= 0 && style < d->styles.size() ? d->styles[style] : d->styles.value(0);
}

QString Workbook::formula(int row, int column) const
{
    if (!isOpen())
        return {};
    const StoredCell* c = d->find(row, column);
    // The cell holds an index into the workbook's formula list; a negative index means it has no
    // formula.
    return c && c->formula >= 0 ? d->formulas.at(c->formula) : QString();
}

QString Workbook::content(int row, int column) const
{
    const QString f = formula(row, column);
    return f.isEmpty() ? value(row, column) : f;
}

int Workbook::chartCount() const
{
    return isOpen() ? int(d->charts.size()) : 0;
}

ChartInfo Workbook::chart(int n) const
{
    // Charts count from 1 for callers and from 0 in the list, so both 0 and chartCount() + 1 give
    // an empty ChartInfo.
    if (!isOpen() || n < 1 || n > d->charts.size())
        return {};
    return d->charts.at(n - 1);
}

} // namespace core
