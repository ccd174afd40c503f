// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/sheetgrading.h"

#include "core/sql.h"
#include "core/workbook/convert.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>

namespace admin::sheets {

using core::SheetTask;
using core::StudentBook;
using core::StudentBooks;

namespace {

// Grades a student's spreadsheet workbooks against the model workbooks and stores the outcome.
// gradeSheetTasks first collects the workbooks it needs, reads them in one batch, gets LibreOffice
// copies for the tasks whose student workbook was saved with it, and then compares task by task.
// Its result holds one entry per task in task order, and storeSheetRecords relies on that when it
// pairs results with tasks by index. Grading writes nothing to the database; storing is a separate
// step that takes the same task list and the finished result.
const char* const kModelSql = "select * from sheetTask where qname=:qName order by qid";

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Distinct workbooks read once each, whatever number of tasks name them.
class BookShelf
{
public:
    // Returns the position of these bytes on the shelf. Bytes already there keep the name they
    // first came with, and the new name is dropped. Both lists grow together, so one index serves
    // for bytes, names and the workbooks read from them.
    int add(const QByteArray& bytes, const QString& name)
    {
        const auto found = m_index.constFind(bytes);
        if (found != m_index.cend())
            return *found;
        m_bytes.append(bytes);
        m_names.append(name);
        m_index.insert(bytes, int(m_bytes.size() - 1));
        return int(m_bytes.size() - 1);
    }
    const QList<QByteArray>& bytes() const { return m_bytes; }
    const QStringList& names() const { return m_names; }

private:
    QList<QByteArray> m_bytes;
    QStringList m_names;
    // Keyed by the whole contents, so files with equal bytes share one entry whatever they are
    // called.
    QHash<QByteArray, int> m_index;
};

// Tells the format from the leading bytes, because the stored file name need not match the
// contents.
QString suffixOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return QStringLiteral("xls");
    // An OpenDocument package is a zip whose first entry is named "mimetype"; the fixed part of a
    // zip entry header takes 30 bytes, so the name starts at offset 30.
    if (bytes.startsWith("PK\x03\x04") && bytes.mid(30, 8) == "mimetype")
        return QStringLiteral("ods");
    // Anything else counts as xlsx, empty bytes included.
    return QStringLiteral("xlsx");
}

// What LibreOffice makes of these workbooks when it opens and saves them unchanged, each in
// its own format; empty bytes where it could not.
QList<QByteArray> resavedInOffice(const QList<QByteArray>& books)
{
    QList<QByteArray> result(books.size());
    // Positions grouped by format, since one conversion call handles one format. For books xls,
    // xlsx, xls the groups are {0, 2} and {1}, and the second xls result goes back to position 2.
    QHash<QString, QList<int>> byFormat;
    for (int i = 0; i < books.size(); ++i)
        byFormat[suffixOf(books[i])].append(i);
    for (auto it = byFormat.cbegin(); it != byFormat.cend(); ++it) {
        QList<QByteArray> inputs;
        for (int i : it.value())
            inputs.append(books[i]);
        QList<QByteArray> saved;
        QString error;
        // A failed conversion leaves the empty bytes of this format in place and does not stop the
        // other formats.
        if (!core::convertWorkbooks(inputs, QStringList(inputs.size(), it.key()), it.key(), &saved,
                                    &error))
            continue;
        for (int k = 0; k < it.value().size(); ++k)
            result[it.value()[k]] = saved.value(k);
    }
    return result;
}

// Task names may use either kind of slash: both "a\b.xlsx" and "a/b.xlsx" give "b.xlsx".
QString lastPart(const QString& name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    return path.section(u'/', -1);
}

// For a chart task, noChart is also set by gradeSheetTasks when the workbook could not be graded
// at all, so that case reads as not done rather than done wrongly.
QString failureLine(core::SheetTaskKind kind, const core::SheetComparison& c)
{
    if (kind == core::SheetTaskKind::Chart)
        return c.noChart ? s("本题没有完成") : s("本题没有正确完成");
    return s("本题没有有正确完成");
}

// Why the task's workbook cannot be graded; empty when it can.
QString bookTrouble(const QString& name, const StudentBook* book)
{
    // The order of these tests matters: a null book must be ruled out before its fields are read.
    // An empty answer also tells gradeSheetTasks that it may dereference the book.
    if (core::workbookParts(name).isEmpty())
        return s("（题目中的文件名“%1”不能使用，请找老师处理）").arg(name);
    if (!book)
        return s("（考试文件夹中找不到这个工作簿“%1”，请按原来的文件名保存在考试文件夹中）")
            .arg(lastPart(name));
    if (!book->readable)
        return s("（无法打开工作簿“%1”）").arg(lastPart(name));
    if (book->bytes.isEmpty())
        return s("（工作簿“%1”是空文件）").arg(lastPart(name));
    return {};
}

SheetTask taskFrom(const core::Record& r)
{
    SheetTask t;
    t.qid = r.text(QStringLiteral("qid"));
    t.qName = r.text(QStringLiteral("qName"));
    t.qtype = r.text(QStringLiteral("qtype"));
    t.qtitle = r.text(QStringLiteral("qtitle"));
    t.testFileName = r.text(QStringLiteral("Testfilename"));
    t.testFile = r.value(QStringLiteral("Testfilevalue")).toByteArray();
    // A record may come without the model columns; the model name and bytes then stay empty.
    if (r.indexOf(QStringLiteral("Rightfilevalue")) >= 0) {
        t.rightFileName = r.text(QStringLiteral("Rightfilename"));
        t.rightFile = r.value(QStringLiteral("Rightfilevalue")).toByteArray();
    }
    t.score = r.text(QStringLiteral("score")).toInt();
    return t;
}

} // namespace

QList<SheetTask> readSheetTasksWithModels(const QString& qName)
{
    core::Statement models(s(kModelSql));
    QList<SheetTask> tasks;
    for (const core::Record& r : models.select({{QStringLiteral("qName"), qName}}))
        tasks.append(taskFrom(r));
    return tasks;
}

QStringList taskHeading(int n, const QString& qtitle)
{
    return {QString(), QString(), s("第") + QString::number(n) + s("题:  ") + qtitle, QString()};
}

QString differenceLine(const core::SheetComparison& c)
{
    // A comparison without a cell is about the chart. noChart is tested first, then the property
    // that differs; what is left over is reported as a model that has no chart.
    if (c.cell.isEmpty()) {
        if (c.noChart)
            return s("（工作表中没有图表）");
        if (c.property == u"type")
            return s("（图表类型不同）");
        if (c.property == u"title")
            return s("（图表标题不同）");
        return s("（标准答案中没有图表，请找老师处理）");
    }
    static const QHash<QString, const char*> words{
        {QStringLiteral("size"), "字号"},       {QStringLiteral("name"), "字体"},
        {QStringLiteral("bold"), "粗体"},       {QStringLiteral("color"), "字体颜色"},
        {QStringLiteral("italic"), "斜体"},     {QStringLiteral("underline"), "下划线"},
        {QStringLiteral("border"), "边框"},     {QStringLiteral("halign"), "水平对齐"},
        {QStringLiteral("valign"), "垂直对齐"}, {QStringLiteral("formula"), "内容"}};
    // A property not in the table still gives a readable line, with the general word for format.
    const char* word = words.value(c.property, "格式");
    return s("（%1：%2与要求不同）").arg(c.cell, s(word));
}

QString bookHash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

OfficeSaves saveInOffice(const QList<QByteArray>& books)
{
    OfficeSaves saves;
    if (core::officeProgram().isEmpty() || books.isEmpty())
        return saves;
    const QList<QByteArray> saved = resavedInOffice(books);
    // A workbook that could not be saved still gets an entry, with empty bytes, while without
    // LibreOffice the map has no entries at all. Lookups by value() see empty bytes in both cases.
    for (qsizetype i = 0; i < books.size(); ++i)
        saves.insert(bookHash(books[i]), saved.value(i));
    return saves;
}

namespace {

// The tasks' two workbooks as stored and as LibreOffice saves them, for the students who saved
// with it: at[i] is where task i's pair (task workbook, model) begins, -1 for none.
struct OfficeCopies
{
    QList<int> at;
    // Both lists share the positions given in at: the task workbook at at[i], its model at at[i] +
    // 1.
    QList<core::Workbook> asStored, resaved;
};

OfficeCopies officeCopies(const QList<SheetTask>& tasks, const QList<core::Workbook>& read,
                          const QList<int>& student, const OfficeReader& office)
{
    OfficeCopies copies;
    copies.at = QList<int>(tasks.size(), -1);
    QList<QByteArray> taskBooks; // pairs: task workbook, model
    for (int i = 0; i < tasks.size(); ++i) {
        // A negative index marks a task that is not compared; testing it first keeps the lookup in
        // read within range.
        if (student[i] < 0 || !read[student[i]].savedByLibreOffice())
            continue;
        // If tasks 0 and 2 of three qualify, at becomes {0, -1, 2} and taskBooks holds four
        // entries.
        copies.at[i] = int(taskBooks.size());
        taskBooks << tasks[i].testFile << tasks[i].rightFile;
    }
    if (taskBooks.isEmpty())
        return copies;
    copies.asStored =
        core::Workbook::fromBytesList(taskBooks, QStringList(taskBooks.size(), QString()));
    // Several tasks often name the same workbook, so each content is handed to LibreOffice once
    // and spread back over the pairs by its hash.
    QList<QByteArray> distinct;
    for (const QByteArray& b : std::as_const(taskBooks))
        if (!distinct.contains(b))
            distinct.append(b);
    const OfficeSaves saves = office ? office(distinct) : saveInOffice(distinct);
    QList<QByteArray> saved;
    // A missing reading becomes empty bytes instead of being left out, which keeps the pairs at
    // their positions.
    for (const QByteArray& b : std::as_const(taskBooks))
        saved.append(saves.value(bookHash(b)));
    copies.resaved = core::Workbook::fromBytesList(saved, QStringList(saved.size(), QString()));
    return copies;
}

} // namespace

SheetResult gradeSheetTasks(const QList<SheetTask>& tasks, const StudentBooks& studentBooks,
                            const std::function<void(int)>& progress, const OfficeReader& office)
{
    // Every workbook is read before the first comparison, so that those needing LibreOffice
    // share its runs.
    BookShelf books;
    const int none = -1;
    // Positions on the shelf, and so in read as well; -1 stays for a task that is not compared.
    QList<int> model(tasks.size(), none), student(tasks.size(), none);
    QStringList why(tasks.size());
    for (int i = 0; i < tasks.size(); ++i) {
        const SheetTask& t = tasks[i];
        // An unknown kind leaves both positions at -1 and the reason empty. The grading loop must
        // skip such a task by the same test before it uses them.
        if (!core::sheetTaskKind(t.qtype))
            continue;
        const StudentBook* book = core::findStudentBook(studentBooks, t.testFileName);
        why[i] = bookTrouble(t.testFileName, book);
        if (!why[i].isEmpty())
            continue;
        // The book cannot be null here, because bookTrouble gives a reason for a null book.
        student[i] = books.add(book->bytes, QDir::toNativeSeparators(t.testFileName));
        model[i] = books.add(t.rightFile, t.rightFileName);
    }
    const QList<core::Workbook> read = core::Workbook::fromBytesList(books.bytes(), books.names());

    const OfficeCopies copies = officeCopies(tasks, read, student, office);
    const QList<int>& readingsAt = copies.at;
    const QList<core::Workbook>& asStored = copies.asStored;
    const QList<core::Workbook>& resaved = copies.resaved;

    SheetResult result;
    for (int i = 0; i < tasks.size(); ++i) {
        if (progress)
            progress(i + 1);
        const SheetTask& t = tasks[i];
        result.lines += taskHeading(i + 1, t.qtitle);
        // The entry is added before the kind is tested, so that the list stays parallel to the
        // tasks even where a task is not graded.
        TaskResult& r = result.tasks.emplace_back();
        const std::optional<core::SheetTaskKind> kind = core::sheetTaskKind(t.qtype);
        if (!kind)
            continue;
        r.graded = true;
        core::SheetComparison c;
        QString because = why[i];
        // An empty reason means that both positions were set, so it has to be tested before they
        // are used as indexes. A reason found earlier is kept.
        if (because.isEmpty() && !read[student[i]].isOpen())
            because = s("（工作簿“%1”无法读取，可能已损坏）").arg(t.testFileName);
        if (because.isEmpty() && !read[model[i]].isOpen())
            because = s("（标准答案工作簿无法读取，请找老师处理）");
        if (because.isEmpty()) {
            core::OfficeReadings readings;
            const core::OfficeReadings* withOffice = nullptr;
            if (readingsAt[i] != none) {
                // The pair starts at k: for k = 2 the task workbook is at 2 and the model at 3.
                const int k = readingsAt[i];
                readings = {asStored[k], resaved[k + 1], resaved[k]};
                // All three readings must open; otherwise the pointer stays null and the
                // comparison runs without them.
                if (readings.task.isOpen() && readings.officeModel.isOpen() &&
                    readings.officeTask.isOpen())
                    withOffice = &readings;
            }
            c = core::compareSheets(*kind, read[model[i]], read[student[i]], withOffice);
        } else {
            c.pass = false;
            c.noChart = true; // nothing of the student's to look at
        }
        r.passed = c.pass;
        if (c.pass) {
            if (*kind == core::SheetTaskKind::Chart)
                r.lines.append(s("图表类型和标题都相同"));
            // A task earns its full score or nothing; there are no partial points.
            r.lines.append(s("成功得分: ") + QString::number(t.score));
            result.total += t.score;
        } else {
            r.lines.append(failureLine(*kind, c));
            // The reason a workbook could not be graded takes precedence, since there was then no
            // comparison to describe.
            r.lines.append(because.isEmpty() ? differenceLine(c) : because);
        }
        result.lines += r.lines;
    }
    result.lines << QString() << QString()
                 << s("Excel考试，你的总得分：  ") + QString::number(result.total) + s("分");
    return result;
}

void storeSheetResult(const QList<SheetTask>& tasks, const SheetResult& result, const HandIn& who)
{
    // The records and the mark are written before the single commit, so they take effect together.
    core::Transaction transaction;
    storeSheetRecords(tasks, result, who);
    transaction.commit();
}

void storeSheetRecords(const QList<SheetTask>& tasks, const SheetResult& result, const HandIn& who)
{
    core::Statement earlier(s("delete from excelanswer\n"
                              "where sid=:sid and qid=:qid and grade=:grade and class=:class"));
    core::Statement QExcelAnswer(
        s("insert into excelanswer(grade,class,ExamName,qid,sid,stuanswer)\n"
          "values(:grade,:class,:ExamName,:qid,:sid,:stuanswer)"));
    // The second bound guards against a result shorter than the task list; tasks beyond it get no
    // record.
    for (int i = 0; i < tasks.size() && i < result.tasks.size(); ++i) {
        if (!result.tasks[i].graded)
            continue;
        const qlonglong qid = tasks[i].qid.toLongLong();
        // The delete has to come before the insert: the new row carries the same four values and
        // would otherwise be removed with the old one.
        earlier.exec({{QStringLiteral("sid"), who.studentId.toLongLong()},
                      {QStringLiteral("qid"), qid},
                      {QStringLiteral("grade"), who.grade},
                      {QStringLiteral("class"), who.className}});
        QExcelAnswer.exec({{QStringLiteral("grade"), who.grade},
                           {QStringLiteral("class"), who.className},
                           {QStringLiteral("ExamName"), tasks[i].qName},
                           {QStringLiteral("qid"), qid},
                           {QStringLiteral("sid"), who.studentId.toLongLong()},
                           {QStringLiteral("stuanswer"), result.tasks[i].passed}});
    }
    core::Statement ADOQueryMark(s("update mark\n"
                                   "set mExcel=:mExcel\n"
                                   "where mid=:mID"));
    // The total replaces the stored value instead of being added to it, so storing the same result
    // twice leaves the same mark. This runs even if no task was graded.
    ADOQueryMark.exec({{QStringLiteral("mExcel"), result.total},
                       {QStringLiteral("mID"), who.markId.toLongLong()}});
}

} // namespace admin::sheets
