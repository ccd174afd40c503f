// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/banks.h"

#include "core/sql.h"
#include "core/text.h"
#include "core/workbook/formula.h"

namespace admin::banks {

namespace {

// Reads, adds and deletes question sets and typing texts, and words the refusals that stop an
// import. sqlOf picks the statements for one kind of set, and setNames, setExists and deleteSet
// each run one of them. setSource splits a chosen path into folder and set name, and resolve puts
// that folder in front of a cell's file name. The checking functions return a bool or a message
// and write nothing, so a caller has to ask them before it stores anything.
struct BankSql
{
    const char* list;
    const char* exists;
    const char* remove;
};

BankSql sqlOf(Bank bank)
{
    switch (bank) {
    case Bank::Theory:
        return {"select qName from  questions\ngroup by qName\norder by qName",
                "select qName from Questions\nwhere qName= :qName",
                "delete from Questions\nwhere qName= :qName"};
    case Bank::FileTasks:
        return {"select qName from  wintest\ngroup by qName\norder by qName",
                "select qName from wintest\nwhere qName= :qName",
                "delete from  wintest\nwhere qName= :qName"};
    case Bank::SheetTasks:
        break;
    }
    // The SheetTasks case breaks out of the switch to here, so every path returns a full set of
    // statements. Each exists and remove text must keep the placeholder :qName, since setExists
    // and deleteSet bind that name for all kinds.
    return {"select qName from  sheettask\ngroup by qName\norder by qName",
            "select qName from sheettask\nwhere qName= :qName",
            "delete from  Sheettask\nwhere qName= :qName"};
}

// Counted in GBK bytes, where a Chinese character takes two: 50 ASCII letters or 25 Chinese
// characters just fit.
constexpr int kNameBytes = 50;

} // namespace

SetSource setSource(const QString& path)
{
    // The rightmost separator of either kind wins. With none, both searches give -1, so cut + 1 is
    // 0: the folder is empty and the whole path is the file name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString file = path.mid(cut + 1);
    // Searched in the file name alone, so a dot in a folder name does not count. Only the last
    // extension goes: "D:\sets\a.b.xls" gives the folder "D:\sets\" and the name "a.b", while
    // ".xls" gives an empty name, which setNameRefusal turns down.
    const qsizetype dot = file.lastIndexOf(u'.');
    return {path.left(cut + 1), dot < 0 ? file : file.left(dot)};
}

QString resolve(const QString& folder, const QString& cell)
{
    QString relative = cell;
    relative.replace(u'\\', u'/');
    return folder + relative;
}

bool staysInWorkFolder(const QString& entry)
{
    if (entry.startsWith(u'/') || entry.startsWith(u'\\') || entry.contains(u':'))
        return false;
    QString parts = entry;
    parts.replace(u'\\', u'/');
    // Windows drops trailing dots and blanks of a component, so ".. " or "..." may climb too.
    for (const QString& part : parts.split(u'/')) {
        const QString bare = part.trimmed();
        // Refuses a component of two or more characters made up of dots and blanks alone. "..",
        // "..." and ". ." are refused; "." is too short and "a..b" has other characters, so both
        // pass, as does the empty part between two separators.
        if (bare.size() >= 2 && bare.count(u'.') + bare.count(u' ') == bare.size())
            return false;
    }
    return true;
}

QStringList setNames(Bank bank)
{
    core::Statement list(core::s(sqlOf(bank).list));
    QStringList names;
    for (const core::Record& r : list.select())
        names.append(r.text(0));
    return names;
}

// Only the name: a set's rows carry pictures and workbooks that the check does not need.
bool setExists(Bank bank, const QString& name)
{
    core::Statement exists(core::s(sqlOf(bank).exists));
    return !exists.select({{QStringLiteral("qName"), name}}).isEmpty();
}

void deleteSet(Bank bank, const QString& name)
{
    // One statement removes all rows of the set. The row count is not looked at, so a name that
    // does not exist passes silently.
    core::Statement remove(core::s(sqlOf(bank).remove));
    remove.exec({{QStringLiteral("qName"), name}});
}

QString duplicateMessage()
{
    return QStringLiteral("相同的文件名的题目已经导入,请删除原来的再导入");
}

QString setNameRefusal(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("文件名为空，不能作为题目名称，请给文件改名后再导入");
    if (core::gbkLength(name) > kNameBytes)
        return QStringLiteral("文件名“%1”超过 %2 个字节（%3 个汉字），请给文件改个短些的名字再导入")
            .arg(name)
            .arg(kNameBytes)
            .arg(kNameBytes / 2);
    return {};
}

QString cellStop(int row, int column, const QString& what)
{
    // The last two texts are filled in by one arg call, so a "%2" or "%3" inside `what` stays as
    // written instead of being taken for a placeholder.
    return QStringLiteral("第 %1 行 %2 单元格%3，导入停止，这套题没有导入任何内容。")
        .arg(row)
        .arg(core::cellName(row, column), what);
}

QString tooLongStop(int row, int column, const QString& cell, int maxBytes)
{
    return cellStop(row, column,
                    QStringLiteral("的内容“%1”超过 %2 个字节（%3 个汉字）")
                        .arg(cell.left(40))
                        .arg(maxBytes)
                        .arg(maxBytes / 2));
}

QStringList textTitles(const QString& type)
{
    core::Statement texts(type == u"Chinese"
                              ? QStringLiteral("select * from article\nwhere ttype='Chinese'")
                              : QStringLiteral("select * from article\nwhere ttype='Englist'"));
    QStringList titles;
    for (const core::Record& r : texts.select())
        titles.append(r.text(QStringLiteral("tname")));
    return titles;
}

QString textRefusal(const QString& title, const QString& text)
{
    // The text is checked before the title, so when both are at fault only the missing text is
    // reported. addText repeats neither check.
    if (text.isEmpty())
        return QStringLiteral("没有内容");
    if (core::gbkLength(title) > kNameBytes)
        return QStringLiteral("标题超过 %1 个字节（%2 个汉字），请改短些")
            .arg(kNameBytes)
            .arg(kNameBytes / 2);
    return {};
}

void addText(const QString& type, const QString& title, const QString& text)
{
    core::Statement add(
        QStringLiteral("insert into article(tType,tName,tText)\nvalues(:ttype,:tName,:tText)"));
    add.exec({{QStringLiteral("ttype"), type},
              {QStringLiteral("tName"), title},
              {QStringLiteral("tText"), text}});
}

void deleteText(const QString& type, const QString& title)
{
    core::Statement remove(
        QStringLiteral("delete  from article\nwhere ttype=:ttype  and  tName=:tName"));
    remove.exec({{QStringLiteral("ttype"), type}, {QStringLiteral("tName"), title}});
}

} // namespace admin::banks
