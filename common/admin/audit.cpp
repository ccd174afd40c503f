// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/audit.h"

#include "core/sql.h"
#include "core/text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimeZone>

namespace admin::audit {

using core::s;

// Reads the log of score changes and the workbooks students handed in, and prepares both for
// display or for opening on the desktop. entries joins each logged change with its student and
// question, passing times through localTime and values through scoreText; columnCaption then names
// the changed column. studentsNumbered finds the sid that entries and latest take as a filter.
// latest loads the newest hand-in with its files, and writeFiles stores them in a folder under
// names that safeFileName has cleaned. Database times go through localTime, which accepts a date
// value or text and falls back to the text itself.
QString localTime(const QVariant& value)
{
    QDateTime t;
    if (value.typeId() == QMetaType::QDateTime) {
        t = value.toDateTime();
    } else {
        // SQLite's datetime('now') is UTC text.
        t = QDateTime::fromString(value.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Text in another form is shown as stored instead of being lost.
        if (!t.isValid())
            return value.toString();
        // Parsing took the digits as local time. This relabels them as UTC without shifting them,
        // so the conversion below does the shift: 08:00 becomes 16:00 at UTC+8.
        t.setTimeZone(QTimeZone::utc());
    }
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// A score as the grid shows it (80, 85.5), however the backend wrote the number as text.
QString scoreText(const Entry& e, const QString& value)
{
    bool number = false;
    const double d = value.toDouble(&number);
    // Only numbers in the mark table are reformatted. loginIP is in that table too but is an
    // address, and answers from the exam table must appear exactly as given.
    if (!number || e.table.compare(QStringLiteral("mark"), Qt::CaseInsensitive) != 0 ||
        e.column.compare(QStringLiteral("loginIP"), Qt::CaseInsensitive) == 0)
        return value;
    // Fifteen significant digits drop trailing zeros ("85.50" becomes "85.5") without showing the
    // binary rounding error of the double.
    return QString::number(d, 'g', 15);
}

} // namespace

QList<Entry> entries(const QString& exam, int sid)
{
    // The left joins keep a change in the list even when its student or exam row is gone. The exam
    // join applies only to changes in the exam table, so other rows get no question number. A sid
    // of 0 selects every student.
    core::Statement read(QStringLiteral(
        "select a.at, a.clientAddr, a.login, a.app, a.tablename, a.sid, a.col, a.oldValue, "
        "a.newValue, s.sGrade, s.sClass, s.sNo, s.sName, e.Eorder\n"
        "from scoreaudit a\n"
        "left join students s on s.sid = a.sid\n"
        "left join exam e on a.tablename = 'exam' and e.Eid = a.recordId\n"
        "where a.ExamName = :exam and (:sid = 0 or a.sid = :sid)\n"
        "order by a.aid"));
    QList<Entry> out;
    for (const core::Record& r :
         read.select({{QStringLiteral("exam"), exam}, {QStringLiteral("sid"), sid}})) {
        Entry e;
        e.at = localTime(r.value(QStringLiteral("at")));
        e.clientAddr = r.text(QStringLiteral("clientAddr"));
        e.login = r.text(QStringLiteral("login"));
        e.app = r.text(QStringLiteral("app"));
        e.table = r.text(QStringLiteral("tablename"));
        e.sid = r.text(QStringLiteral("sid")).toInt();
        // Without a matching student the label stays empty instead of becoming a row of separating
        // spaces.
        if (!r.isNull(QStringLiteral("sNo")) || !r.isNull(QStringLiteral("sName")))
            e.student =
                QStringList{r.text(QStringLiteral("sGrade")), r.text(QStringLiteral("sClass")),
                            r.text(QStringLiteral("sNo")), r.text(QStringLiteral("sName"))}
                    .join(u' ');
        e.column = r.text(QStringLiteral("col"));
        e.eorder = r.text(QStringLiteral("Eorder")).toInt();
        // scoreText looks at e.table and e.column, so both must be filled in before this.
        e.oldValue = scoreText(e, r.text(QStringLiteral("oldValue")));
        e.newValue = scoreText(e, r.text(QStringLiteral("newValue")));
        out.append(e);
    }
    return out;
}

QString columnCaption(const Entry& e)
{
    static const std::pair<const char*, const char*> names[] = {
        {"mEnglist", "英文"},        {"mChinese", "中文"},         {"mLiLun", "理论"},
        {"mSystem", "系统"},         {"mExcel", "表格"},           {"loginIP", "登录计算机"},
        {"studentAnswer", "答案"},   {"studentAnswer2", "答案 2"}, {"studentAnswer3", "答案 3"},
        {"studentAnswer4", "答案 4"}};
    // A column missing from the table above keeps its database name as caption.
    QString caption = e.column;
    for (const auto& [column, name] : names)
        if (e.column.compare(QLatin1StringView(column), Qt::CaseInsensitive) == 0)
            caption = s(name);
    // A change to studentAnswer2 of question 3 reads "第 3 题答案 2"; without a question number the
    // plain caption stays.
    if (e.table.compare(QStringLiteral("exam"), Qt::CaseInsensitive) == 0 && e.eorder > 0)
        caption = s("第 %1 题%2").arg(e.eorder).arg(caption);
    return caption;
}

QList<Student> studentsNumbered(const QString& exam, int no, const QString& grade,
                                const QString& cls)
{
    // A student number can recur in several classes, hence a list. "distinct" folds a student's
    // several mark rows into one, and an empty grade or class switches that condition off.
    core::Statement find(QStringLiteral(
        "select distinct s.sid, s.sGrade, s.sClass, s.sNo, s.sName\n"
        "from students s join mark m on m.sid = s.sid\n"
        "where m.ExamName = :exam and s.sNo = :no and (:grade = '' or s.sGrade = :grade)\n"
        "  and (:cls = '' or s.sClass = :cls)\n"
        "order by s.sGrade, s.sClass, s.sid"));
    QList<Student> out;
    for (const core::Record& r : find.select({{QStringLiteral("exam"), exam},
                                              {QStringLiteral("no"), no},
                                              {QStringLiteral("grade"), grade},
                                              {QStringLiteral("cls"), cls}}))
        out.append({r.text(QStringLiteral("sid")).toInt(), r.text(QStringLiteral("sGrade")),
                    r.text(QStringLiteral("sClass")), r.text(QStringLiteral("sNo")).toInt(),
                    r.text(QStringLiteral("sName"))});
    return out;
}

} // namespace admin::audit

namespace admin::handins {

Handin latest(int sid, const QString& exam)
{
    core::Statement last(QStringLiteral("select hid, token, handedAt from sheethandin\n"
                                        "where sid = :sid and ExamName = :exam\n"
                                        "order by hid desc"));
    // The rows come newest first by hid, so the first one is the latest hand-in.
    const core::Rows rows =
        last.select({{QStringLiteral("sid"), sid}, {QStringLiteral("exam"), exam}});
    Handin h;
    if (rows.isEmpty())
        return h;
    h.hid = rows.first().text(QStringLiteral("hid")).toInt();
    h.handedAt = audit::localTime(rows.first().value(QStringLiteral("handedAt")));
    // Files belong to a hand-in through its token, not its hid. Sorting by name fixes the order
    // from which writeFiles numbers them.
    core::Statement files(QStringLiteral(
        "select filename, filevalue from sheethandinfile where token = :token order by filename"));
    for (const core::Record& f :
         files.select({{QStringLiteral("token"), rows.first().text(QStringLiteral("token"))}}))
        h.files.append({f.text(QStringLiteral("filename")),
                        f.value(QStringLiteral("filevalue")).toByteArray()});
    return h;
}

QString safeFileName(const QString& stored, int n)
{
    // Cuts at both kinds of separator, so a stored path cannot lead out of the target folder:
    // "C:\a/b.xlsx" leaves "b.xlsx".
    QString name = stored.section(u'\\', -1).section(u'/', -1).trimmed();
    // Control characters and those Windows forbids in file names become underscores.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
            c = u'_';
    // An empty name cannot be created, and "." and ".." mean directories, so a numbered name takes
    // their place.
    if (name.isEmpty() || name == u"." || name == u"..")
        name = core::s("工作簿%1.xlsx").arg(n);
    // The desktop opens a file by its suffix: a hand-in named "x.desktop" or "x.exe" must
    // reach the spreadsheet program, never run.
    static const QStringList workbooks{QStringLiteral("xlsx"), QStringLiteral("xlsm"),
                                       QStringLiteral("xls"), QStringLiteral("ods"),
                                       QStringLiteral("et")};
    // Without a dot, section returns the whole name, so a file called just "xlsx" would pass the
    // first test; the second catches it. "x.exe" becomes "x.exe.xlsx".
    if (!workbooks.contains(name.section(u'.', -1).toLower()) || !name.contains(u'.'))
        name += QStringLiteral(".xlsx");
    return name;
}

QStringList writeFiles(const Handin& h, const QString& folder)
{
    QStringList paths;
    QSet<QString> used;
    int n = 0;
    for (const File& f : h.files) {
        // Counts each file from 1, renamed or not, so the number in a name is the file's place in
        // the hand-in.
        ++n;
        QString name = safeFileName(f.name, n);
        // Compared in lower case because some file systems treat "A.xlsx" and "a.xlsx" as one
        // file, and the second would overwrite the first. As the second file it becomes
        // "2-a.xlsx".
        if (used.contains(name.toLower()))
            name = QStringLiteral("%1-%2").arg(n).arg(name);
        used.insert(name.toLower());
        const QString path = QDir(folder).filePath(name);
        QFile out(path);
        // QFile buffers its writes, so a full disk may show only at the flush. An existing file of
        // the same name is replaced, and files written before a failure stay in the folder.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(f.bytes) != f.bytes.size() || !out.flush())
            throw core::Failure(core::s("无法写入文件 %1：%2")
                                    .arg(QDir::toNativeSeparators(path), out.errorString()));
        paths.append(path);
    }
    return paths;
}

} // namespace admin::handins
