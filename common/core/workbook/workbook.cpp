#include "core/workbook/workbook.h"

#include "core/workbook/convert.h"
#include "core/workbook/xlsvalues.h"
#include "core/workbook/xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace core {

namespace {

constexpr qint64 kMaxFileBytes = 256ll << 20;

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

} // namespace

Workbook::Workbook() = default;

Workbook::Workbook(std::shared_ptr<const WorkbookData> data) : d(std::move(data)) {}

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
    if (info.size() > kMaxFileBytes)
        return failure(QStringLiteral("文件“%1”过大（超过 %2 MB），无法读取。")
                           .arg(shown)
                           .arg(kMaxFileBytes >> 20));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("无法打开文件“%1”：没有读取权限，或文件正被其他程序占用。").arg(shown));
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("读取文件“%1”时出错：%2").arg(shown, file.errorString()));
    return fromBytes(bytes, shown, sheet);
}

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

Workbook Workbook::fromBytes(const QByteArray& bytes, const QString& fileName, int sheet)
{
    const QString prefix = fileName.isEmpty()
                               ? QStringLiteral("无法读取工作簿：")
                               : QStringLiteral("无法读取工作簿“%1”：").arg(fileName);
    if (bytes.isEmpty())
        return failure(prefix + QStringLiteral("文件是空的。"));
    if (bytes.size() > kMaxFileBytes)
        return failure(prefix + QStringLiteral("文件过大。"));

    QByteArray xlsx = bytes;
    QString suffix;
    if (isOpenDocument(bytes))
        suffix = QStringLiteral("ods");
    else if (isCompoundFile(bytes))
        suffix = QStringLiteral("xls"); // also an encrypted .xlsx, which LibreOffice refuses
    else if (!looksLikeXlsx(bytes))
        return failure(prefix +
                       QStringLiteral("这不是电子表格文件。请提供 Excel 工作簿（.xlsx）。"));
    if (!suffix.isEmpty()) {
        QString error;
        if (!convertToXlsx(bytes, suffix, &xlsx, &error))
            return failure(prefix + error);
    }
    auto data = readXlsx(xlsx, sheet);
    if (!data->error.isEmpty())
        return failure(prefix + data->error);
    return Workbook(std::move(data));
}

bool Workbook::isOpen() const
{
    return d && d->error.isEmpty();
}

QString Workbook::errorString() const
{
    return d ? d->error : emptyData().error;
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
    return style >= 0 && style < d->styles.size() ? d->styles[style] : d->styles.value(0);
}

QString Workbook::formula(int row, int column) const
{
    if (!isOpen())
        return {};
    const StoredCell* c = d->find(row, column);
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
    if (!isOpen() || n < 1 || n > d->charts.size())
        return {};
    return d->charts.at(n - 1);
}

} // namespace core
