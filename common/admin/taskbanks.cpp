// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/taskbanks.h"

#include "admin/workbookinuse.h"
#include "core/sql.h"
#include "core/text.h"
#include "core/workbook/workbook.h"

#include <QFile>
#include <QFileInfo>

namespace admin::banks {

namespace {

// Opens the sheet of a set after the name and duplicate checks; `outcome` says why not.
bool openSetSheet(Bank bank, const QString& path, SetSource* source, core::Workbook* sheet,
                  ImportOutcome* outcome)
{
    *source = setSource(path);
    // The name, the duplicate and the in-use test come before the workbook is opened, and the
    // first one that fails decides the outcome.
    if (const QString why = setNameRefusal(source->name); !why.isEmpty()) {
        *outcome = {ImportOutcome::Failed, 0, why};
        return false;
    }
    if (setExists(bank, source->name)) {
        *outcome = {ImportOutcome::Duplicate, 0, duplicateMessage()};
        return false;
    }
    if (const QString why = workbookInUse(path); !why.isEmpty()) {
        *outcome = {ImportOutcome::InUse, 0, why};
        return false;
    }
    *sheet = core::Workbook::openValues(path);
    if (!sheet->isOpen()) {
        *outcome = {ImportOutcome::Failed, 0, sheet->errorString()};
        return false;
    }
    // On success the outcome is left untouched, and source and sheet are both filled for the
    // caller.
    return true;
}

// Only the tail of a sentence: callers pass it to cellStop together with the row and column it is
// about.
QString outsideWorkFolder(const QString& entry)
{
    return QStringLiteral("的“%1”不是考试文件夹里的相对路径（不能是绝对路径，不能有盘符或“..”）")
        .arg(entry);
}

QString scoreNotWhole(const QString& cell)
{
    return QStringLiteral("的分数“%1”不是整数").arg(cell);
}

// A column whose cell lists files separated by "|", with the limit for the whole cell in GBK
// bytes.
struct FileList
{
    int column;
    int maxBytes;
};
// Columns 4, 5 and 6 feed otherfiles, oldFiles and newFiles. importFileTasks appends their values
// in this order, which has to stay that of the insert.
const FileList kFileLists[] = {{4, 50}, {5, 150}, {6, 50}};

} // namespace

QString unreadableTaskFileMessage()
{
    return QStringLiteral("打开文件是遇到错误，请检查文件是否已经打开，如果是，请先关闭！");
}

ImportOutcome importFileTasks(const QString& path,
                              const std::function<void(int, const QString&)>& eachRow)
{
    SetSource source;
    core::Workbook sheet;
    ImportOutcome outcome;
    if (!openSetSheet(Bank::FileTasks, path, &source, &sheet, &outcome))
        return outcome;
    // Every row is checked and kept here before the transaction opens, so a bad cell in the last
    // row stops the import before anything is inserted.
    QList<QVariantList> tasks;
    for (int row = 2;; ++row) {
        const QString kind = sheet.value(row, 2);
        if (kind.isEmpty())
            break;
        if (eachRow)
            eachRow(row, kind);
        const QString title = sheet.value(row, 3);
        if (core::gbkLength(kind) > 50)
            return {ImportOutcome::Failed, 0, tooLongStop(row, 2, kind, 50)};
        if (core::gbkLength(title) > 250)
            return {ImportOutcome::Failed, 0, tooLongStop(row, 3, title, 250)};
        // These values carry no names, so they must follow the parameter order of the insert
        // below: kind, set name, title, the three file lists, score.
        QVariantList values{kind, source.name, title};
        for (const FileList& list : kFileLists) {
            const QString cell = sheet.value(row, list.column).trimmed();
            if (core::gbkLength(cell) > list.maxBytes)
                return {ImportOutcome::Failed, 0,
                        tooLongStop(row, list.column, cell, list.maxBytes)};
            // Each entry is checked by itself, so one bad path among several stops the import. An
            // empty cell splits into a single empty entry, which goes through the same check.
            for (const QString& entry : cell.split(u'|'))
                if (!staysInWorkFolder(entry))
                    return {ImportOutcome::Failed, 0,
                            cellStop(row, list.column, outsideWorkFolder(entry))};
            values.append(cell);
        }
        int score = 0;
        if (!core::parseWholeNumber(sheet.value(row, 7), &score))
            return {ImportOutcome::Failed, 0, cellStop(row, 7, scoreNotWhole(sheet.value(row, 7)))};
        values.append(score);
        tasks.append(values);
    }
    core::Transaction transaction;
    core::BatchInsert add(QStringLiteral(
        "insert into Wintest(qtype,qName,qtitle,otherfiles,oldFiles,newFiles,score)\n"
        "values(:qtype,:qName,:qtitle,:otherfiles,:oldFiles,:newFiles,:score)"));
    for (const QVariantList& task : tasks)
        add.add(task);
    // finish has to run before the commit, so that whatever the batch still holds belongs to the
    // same transaction.
    add.finish();
    transaction.commit();
    return {ImportOutcome::Imported, int(tasks.size()),
            QStringLiteral("Windows 数据已经成功导入到数据库")};
}

namespace {

// TooLarge is kept apart from Unreadable because the caller answers it with a message that names
// the cell and the file.
enum class Read { Ok, Unreadable, TooLarge };

// Reads a whole task workbook within the size limit. The bytes are meant for use only when the
// answer is Ok; after another answer they may hold part of the file.
Read readTaskFile(const QString& path, QByteArray* bytes)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Read::Unreadable;
    // Refuses an oversized file by its reported size, before any of it is read into memory.
    if (info.size() > kMaxTaskWorkbookBytes)
        return Read::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Read::Unreadable;
    *bytes = file.read(kMaxTaskWorkbookBytes + 1);
    // The read asks for one byte more than the limit, so a file that grew after the size check is
    // refused here and not stored cut off.
    if (bytes->size() > kMaxTaskWorkbookBytes)
        return Read::TooLarge;
    // A read that fails midway can still return some bytes, so the error state decides whether
    // they count.
    return file.error() == QFileDevice::NoError ? Read::Ok : Read::Unreadable;
}

} // namespace

ImportOutcome importSheetTasks(const QString& path, const std::function<void(int)>& progress)
{
    SetSource source;
    core::Workbook sheet;
    ImportOutcome outcome;
    if (!openSetSheet(Bank::SheetTasks, path, &source, &sheet, &outcome))
        return outcome;
    // Unlike importFileTasks, this inserts row by row inside the open transaction, so the
    // workbooks of all rows need not be collected first. The commit comes after the last row; each
    // earlier return leaves without it and therefore reports 0 stored.
    core::Transaction transaction;
    core::Statement add(QStringLiteral(
        "insert into sheettask(qName,qtype,qtitle,Testfilename,Testfilevalue,Rightfilename,"
        "Rightfilevalue,score)\n"
        "values(:qName,:qtype,:qtitle,:Testfilename,:Testfilevalue,:Rightfilename,"
        ":Rightfilevalue,:score)"));
    int stored = 0;
    for (int row = 2;; ++row) {
        const QString kind = sheet.value(row, 2);
        if (kind.isEmpty())
            break;
        core::Params values{{QStringLiteral("qName"), source.name},
                            {QStringLiteral("qtype"), kind},
                            {QStringLiteral("qtitle"), sheet.value(row, 3)}};
        // Both names of the row are checked before either file is opened.
        for (int column : {4, 5}) {
            const QString name = sheet.value(row, column).trimmed();
            if (!staysInWorkFolder(name))
                return {ImportOutcome::Failed, 0, cellStop(row, column, outsideWorkFolder(name))};
        }
        int score = 0;
        if (!core::parseWholeNumber(sheet.value(row, 6), &score))
            return {ImportOutcome::Failed, 0, cellStop(row, 6, scoreNotWhole(sheet.value(row, 6)))};
        // Ties each file column to the two parameters it fills, the name and the contents.
        const struct
        {
            int column;
            const char* name;
            const char* value;
        } files[] = {{4, "Testfilename", "Testfilevalue"}, {5, "Rightfilename", "Rightfilevalue"}};
        for (const auto& f : files) {
            // The stored name is trimmed; the file is read under the name as the cell has it.
            const QString cell = sheet.value(row, f.column);
            // A relative name is resolved against the folder that setSource found for the set's
            // sheet.
            const QString file = resolve(source.folder, cell);
            // Asked before reading, so that a workbook in use gives its own outcome and message
            // instead of the general one for unreadable files.
            if (const QString why = workbookInUse(file); !why.isEmpty())
                return {ImportOutcome::InUse, 0, why};
            QByteArray bytes;
            switch (readTaskFile(file, &bytes)) {
            case Read::Ok:
                break;
            case Read::Unreadable:
                return {ImportOutcome::Unreadable, 0, unreadableTaskFileMessage()};
            case Read::TooLarge:
                return {ImportOutcome::Failed, 0,
                        cellStop(row, f.column,
                                 QStringLiteral("的工作簿“%1”大于 20 MB，不能导入").arg(file))};
            }
            values.append({QLatin1StringView(f.name), cell.trimmed()});
            values.append({QLatin1StringView(f.value), bytes});
        }
        values.append({QStringLiteral("score"), score});
        add.exec(values);
        ++stored;
        if (progress)
            progress(row);
    }
    transaction.commit();
    return {ImportOutcome::Imported, stored, QStringLiteral("Excel 数据已经成功导入到数据库")};
}

} // namespace admin::banks
