// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/theorybank.h"

#include "admin/workbookinuse.h"
#include "core/picture.h"
#include "core/sql.h"
#include "core/text.h"
#include "core/workbook/workbook.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace admin::banks {

namespace {

// Imports a workbook of theory questions into the questions table, one record per sheet row.
// importTheory() settles the set's name, duplicates and an open workbook before it starts a
// transaction, then checks each row's cells and hands the values to a batch insert. loadPicture()
// supplies the picture's bytes or the reason that ends the import. A refusal in the row loop
// returns ahead of the single commit at the end.
constexpr int kPictureColumn = 10;
// Compared with the GBK length of a cell, not its character count; a Chinese character takes two
// bytes there, so 125 of them fill it.
constexpr int kOptionBytes = 250;
// Rows wait in the batch until it is full; pictures make it flush earlier.
constexpr qint64 kBatchPictureBytes = 16 * 1024 * 1024;

// The JPEG bytes of the picture a cell names, or why it cannot be shown.
QString loadPicture(const QString& path, QByteArray* bytes)
{
    const QFileInfo info(path);
    // The messages start mid-sentence because importTheory() passes them to cellStop() together
    // with the row and column.
    if (!info.isFile())
        return QStringLiteral("的图片文件“%1”不存在").arg(path);
    if (info.size() > kMaxPictureBytes)
        return QStringLiteral("的图片文件“%1”大于 5 MB，请缩小后再导入").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("的图片文件“%1”无法读取：%2").arg(path, file.errorString());
    *bytes = file.read(kMaxPictureBytes + 1);
    // The file may have grown since its size was checked. Reading one byte past the limit shows
    // that without loading the rest.
    if (bytes->size() > kMaxPictureBytes)
        return QStringLiteral("的图片文件“%1”大于 5 MB，请缩小后再导入").arg(path);
    // Decoding only proves that the picture can be shown; the caller stores the file's own bytes.
    const core::picture::Decoded decoded = core::picture::decodeJpeg(*bytes);
    if (!decoded.ok())
        return QStringLiteral("的图片文件“%1”不能作为 JPEG 图片显示：%2").arg(path, decoded.error);
    return {};
}

} // namespace

ImportOutcome importTheory(const QString& path, const std::function<void(int)>& progress)
{
    const SetSource source = setSource(path);
    if (const QString why = setNameRefusal(source.name); !why.isEmpty())
        return {ImportOutcome::Failed, 0, why};
    if (setExists(Bank::Theory, source.name))
        return {ImportOutcome::Duplicate, 0, duplicateMessage()};
    if (const QString why = workbookInUse(path); !why.isEmpty())
        return {ImportOutcome::InUse, 0, why};
    const core::Workbook sheet = core::Workbook::openValues(path);
    if (!sheet.isOpen())
        return {ImportOutcome::Failed, 0, sheet.errorString()};

    core::Transaction transaction;
    core::BatchInsert add(
        QStringLiteral("insert into questions(qName,title,A,B,C,D,answer,score,ntype,pic)\n"
                       "values(:qName, :title, :A, :B, :C, :D, :answer, :score, :ntype, :pic)"));
    qint64 batchBytes = 0;
    int stored = 0;
    for (int row = 2;; ++row) {
        const QString title = sheet.value(row, 2);
        if (title.isEmpty())
            break;
        QVariantList values{source.name, title};
        // Columns 3 to 7 supply A, B, C, D and answer. Values are matched to the insert by
        // position, so the order of the appends must follow its column list.
        for (int column = 3; column <= 7; ++column) {
            const QString cell = sheet.value(row, column);
            if (core::gbkLength(cell) > kOptionBytes)
                return {ImportOutcome::Failed, 0, tooLongStop(row, column, cell, kOptionBytes)};
            values.append(cell);
        }
        const QString scoreCell = sheet.value(row, 8);
        bool isNumber = false;
        const double score = scoreCell.trimmed().toDouble(&isNumber);
        if (!isNumber || !std::isfinite(score))
            return {ImportOutcome::Failed, 0,
                    cellStop(row, 8, QStringLiteral("的分数“%1”不是数字").arg(scoreCell))};
        values.append(score);
        int ntype = 0;
        if (!core::parseWholeNumber(sheet.value(row, 9), &ntype))
            return {
                ImportOutcome::Failed, 0,
                cellStop(row, 9, QStringLiteral("的题型“%1”不是整数").arg(sheet.value(row, 9)))};
        values.append(ntype);
        const QString pictureCell = sheet.value(row, kPictureColumn);
        if (pictureCell.isEmpty()) {
            // A null of the byte array type keeps the row at ten values and still says that the
            // column holds bytes.
            values.append(QVariant(QMetaType::fromType<QByteArray>()));
        } else {
            QByteArray picture;
            const QString why = loadPicture(resolve(source.folder, pictureCell), &picture);
            if (!why.isEmpty())
                return {ImportOutcome::Failed, 0, cellStop(row, kPictureColumn, why)};
            batchBytes += picture.size();
            values.append(picture);
        }
        add.add(values);
        // Checked after the row is added, so the pictures waiting can pass 16 MB by at most one
        // picture, 21 MB in all. The early flush stays inside the transaction and commits nothing.
        if (batchBytes > kBatchPictureBytes) {
            add.finish();
            batchBytes = 0;
        }
        ++stored;
        // Reports the sheet's row number, not the count: the first question is told as 2 while
        // stored is 1.
        if (progress)
            progress(row);
    }
    // Sends the rows still waiting since the last flush; after the commit they would fall outside
    // the transaction.
    add.finish();
    transaction.commit();
    return {ImportOutcome::Imported, stored, QStringLiteral("试题数据已经成功导入到数据库")};
}

} // namespace admin::banks
