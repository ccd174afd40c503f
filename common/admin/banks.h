// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace admin::banks {

// The three kinds of sets, each imported from one workbook and named after it.
enum class Bank { Theory, FileTasks, SheetTasks };

// What a chosen file gives an import: the folder that the cells' file names are relative
// to (with its trailing separator; empty when the path has none) and the set's name, the
// file name without its extension.
struct SetSource
{
    QString folder;
    QString name;
};
SetSource setSource(const QString& path);

// The file a cell names relative to `folder`; "\" and "/" both separate folders in the cell.
QString resolve(const QString& folder, const QString& cell);

// Whether a file-list entry or file name stays inside the student's work folder: not
// absolute, no drive and no ".." component. An empty entry names nothing and passes.
bool staysInWorkFolder(const QString& entry);

QStringList setNames(Bank bank);
bool setExists(Bank bank, const QString& name); // throws core::SqlError
void deleteSet(Bank bank, const QString& name); // throws core::SqlError

struct ImportOutcome
{
    enum Kind {
        Imported,   // the whole set is stored
        Duplicate,  // a set of that name exists; nothing changed
        Failed,     // a file or cell stopped the import; nothing of the set is stored
        Unreadable, // a workbook named by a spreadsheet task could not be read; nothing stored
        InUse,      // a workbook is open in a spreadsheet program; nothing stored
    };
    Kind kind = Imported;
    int stored = 0;
    QString message; // what the user is told
};

QString duplicateMessage();
// Empty when `name` can name a set, else why not.
QString setNameRefusal(const QString& name);
// "第 3 行 J3 单元格<what>，导入停止，..." for a stop at one cell.
QString cellStop(int row, int column, const QString& what);
// The stop message when a text cell holds more bytes than its column's declared size.
QString tooLongStop(int row, int column, const QString& cell, int maxBytes);

// Typing texts: `type` is "Englist" or "Chinese".
QStringList textTitles(const QString& type); // throws core::SqlError
// Empty when the text may be added, else the message that refuses it.
QString textRefusal(const QString& title, const QString& text);
void addText(const QString& type, const QString& title, const QString& text);
void deleteText(const QString& type, const QString& title);

} // namespace admin::banks
