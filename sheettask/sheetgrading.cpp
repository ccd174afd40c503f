/*
 * Takes a spreadsheet test from its task rows to a stored score. The task list read from the
 * database drives everything: its starting workbooks are written into the work folder, the
 * student's edited copies are found there again by the same path rules, and each is compared with
 * its model. LibreOffice readings of the task workbooks can be prepared ahead and passed to the
 * grading, which makes the ones it lacks. The grading result runs parallel to the task list, so
 * storing it needs the same list in the same order.
 */
#include "sheetgrading.h"

#include "core/sql.h"
#include "core/workbook/convert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace sheettask {

namespace {

// This is 268,435,456 bytes; a student's file of exactly this size is still read.
constexpr qint64 kMaxWorkbookBytes = 256ll << 20;

const char* const kTaskSql = "select * from sheetTask\n"
                             "where qname = (SELECT nowSheetTask\n"
                             "         FROM classroom\n"
                             "         WHERE classroom=:classroom)";

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Distinct workbooks read once each, whatever number of tasks name them.
class BookShelf
{
public:
    // Returns the index of these bytes in both lists, the same one for equal bytes: adding A, B, A
    // gives 0, 1, 0. The name kept is the one that came with the first copy.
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
    QHash<QByteArray, int> m_index;
};

// Goes by the content, since a file's name may carry the wrong ending.
QString suffixOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return QStringLiteral("xls");
    // A ZIP entry's header takes 30 bytes and its name follows, so this looks at the name of the
    // first entry, which is mimetype in an OpenDocument package.
    if (bytes.startsWith("PK\x03\x04") && bytes.mid(30, 8) == "mimetype")
        return QStringLiteral("ods");
    // Everything else lands here, even bytes that are no workbook at all.
    return QStringLiteral("xlsx");
}

// What LibreOffice makes of these workbooks when it opens and saves them unchanged, each in
// its own format; closed workbooks where it could not.
QList<core::Workbook> resavedInOffice(const QList<QByteArray>& books)
{
    QList<core::Workbook> result(books.size());
    // One conversion call takes a single target format, so the positions are grouped by format
    // first. Books of xlsx, xls, xlsx give the groups 0, 2 and 1, and two calls.
    QHash<QString, QList<int>> byFormat;
    for (int i = 0; i < books.size(); ++i)
        byFormat[suffixOf(books[i])].append(i);
    for (auto it = byFormat.cbegin(); it != byFormat.cend(); ++it) {
        QList<QByteArray> inputs;
        for (int i : it.value())
            inputs.append(books[i]);
        QList<QByteArray> saved;
        QString error;
        // A failed group leaves its entries closed and the other formats go on.
        if (!core::convertWorkbooks(inputs, QStringList(inputs.size(), it.key()), it.key(), &saved,
                                    &error))
            continue;
        const QList<core::Workbook> read =
            core::Workbook::fromBytesList(saved, QStringList(saved.size(), QString()));
        // Here k counts within the group and the stored position leads back to the caller's order:
        // in the group 0, 2 the second book read belongs at result 2. A book missing from the
        // answer becomes a closed one.
        for (int k = 0; k < it.value().size(); ++k)
            result[it.value()[k]] = read.value(k);
    }
    return result;
}

QString failureLine(core::SheetTaskKind kind, const core::SheetComparison& c)
{
    // For a chart, noChart separates a task not done from one done wrongly. The grading also sets
    // it when there was no pair of readable workbooks to compare.
    if (kind == core::SheetTaskKind::Chart)
        return c.noChart ? s("本题没有完成") : s("本题没有正确完成");
    return s("本题没有有正确完成");
}

// Empty bytes and a filled reason go together on each path, so the caller need only test the
// bytes.
QByteArray readStudentBook(const QString& path, QString* why)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *why = s("（考试文件夹中找不到这个工作簿“%1”，请按原来的文件名保存在考试文件夹中）")
                   .arg(info.fileName());
        return {};
    }
    QFile file(path);
    // A folder bearing the workbook's name exists but is no file, and is reported as one that
    // cannot be opened.
    if (!info.isFile() || info.size() > kMaxWorkbookBytes || !file.open(QIODevice::ReadOnly)) {
        *why = s("（无法打开工作簿“%1”）").arg(info.fileName());
        return {};
    }
    QByteArray bytes = file.read(kMaxWorkbookBytes);
    if (bytes.isEmpty())
        *why = s("（工作簿“%1”是空文件）").arg(info.fileName());
    return bytes;
}

} // namespace

QList<SheetTask> readSheetTasks(const QString& classroomKey)
{
    core::Statement QSheetTask(s(kTaskSql));
    QList<SheetTask> tasks;
    for (const core::Record& r : QSheetTask.select({{QStringLiteral("classroom"), classroomKey}})) {
        SheetTask t;
        t.qid = r.text(QStringLiteral("qid"));
        t.qName = r.text(QStringLiteral("qName"));
        t.qtype = r.text(QStringLiteral("qtype"));
        t.qtitle = r.text(QStringLiteral("qtitle"));
        t.testFileName = r.text(QStringLiteral("Testfilename"));
        t.testFile = r.value(QStringLiteral("Testfilevalue")).toByteArray();
        t.rightFileName = r.text(QStringLiteral("Rightfilename"));
        t.rightFile = r.value(QStringLiteral("Rightfilevalue")).toByteArray();
        // Text that is not a whole number becomes 0, so passing such a task adds no points.
        t.score = r.text(QStringLiteral("score")).toInt();
        tasks.append(t);
    }
    return tasks;
}

QStringList workbookParts(const QString& name)
{
    // Must come before the splitting: these names are absolute or carry a drive, and are refused
    // whole.
    if (name.isEmpty() || name.startsWith(u'\\') || name.startsWith(u'/') || name.contains(u':'))
        return {};
    QString path = name;
    path.replace(u'\\', u'/');
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        const QString bare = part.trimmed();
        // Counts dots and blanks against the length: ".." has 2 of 2 and is refused, as is ". .";
        // "..a" has 2 of 3 and passes. The empty part in "a//b" is refused as well.
        if (bare.isEmpty() || bare.count(u'.') + bare.count(u' ') == bare.size())
            return {};
        for (QChar c : part) {
            if (c.category() == QChar::Other_Control)
                return {};
        }
    }
    // The parts keep their own leading and trailing blanks; trimming served only the test.
    return parts;
}

QString workbookPath(const QString& workFolder, const QString& name)
{
    const QStringList parts = workbookParts(name);
    if (parts.isEmpty() || workFolder.isEmpty())
        return {};
    const QString root = QFileInfo(workFolder).canonicalFilePath();
    QString path = QDir::cleanPath(workFolder);
    // Each part is looked up in the folder found for the part before it, so folders match without
    // regard to case just as the file does. Once a part is missing, the remaining ones are
    // appended as spelled.
    for (const QString& part : parts) {
        QString found = part;
        const QDir dir(path);
        if (!QFileInfo::exists(dir.filePath(part))) {
            const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot);
            for (const QString& n : names) {
                if (n.compare(part, Qt::CaseInsensitive) == 0) {
                    found = n;
                    break;
                }
            }
        }
        path = dir.filePath(found);
    }
    // A link on the way may point out of the work folder: nothing there is the student's.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // This comes after the whole path is built, because a link can sit at any of its parts.
    if (!resolved.isEmpty() && !root.isEmpty() && !resolved.startsWith(root + u'/'))
        return {};
    return path;
}

QStringList taskHeading(int n, const QString& qtitle)
{
    // The empty strings are blank lines in the result text: two before the heading and one between
    // it and the findings.
    return {QString(), QString(), s("第") + QString::number(n) + s("题:  ") + qtitle, QString()};
}

QString differenceLine(const core::SheetComparison& c)
{
    // A difference without a cell concerns the chart. A missing student chart is tested first,
    // ahead of its type and title.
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
    // A property outside the table is named by the general word for format. A formula difference
    // in D5 reads "（D5：内容与要求不同）".
    const char* word = words.value(c.property, "格式");
    return s("（%1：%2与要求不同）").arg(c.cell, s(word));
}

// Needs nothing from any student, so it can run before there is a hand-in. The map's keys are the
// workbooks' own bytes.
OfficeSaves saveInOffice(const QList<SheetTask>& tasks)
{
    OfficeSaves saves;
    if (core::officeProgram().isEmpty())
        return saves;
    QList<QByteArray> books;
    for (const SheetTask& t : tasks) {
        if (!core::sheetTaskKind(t.qtype))
            continue;
        // Tasks often share a workbook, and each distinct one should go through LibreOffice once.
        for (const QByteArray* b : {&t.testFile, &t.rightFile})
            if (!b->isEmpty() && !books.contains(*b))
                books.append(*b);
    }
    const QList<core::Workbook> read = resavedInOffice(books);
    // Failed readings are left out, not stored as closed workbooks; gradeSheetTasks then finds
    // them missing and tries them again.
    for (qsizetype i = 0; i < books.size(); ++i)
        if (read.value(i).isOpen())
            saves.insert(books[i], read[i]);
    return saves;
}

SheetResult gradeSheetTasks(const QList<SheetTask>& tasks, const QString& workFolder,
                            const std::function<void(int)>& progress, const OfficeSaves& prepared)
{
    // Every workbook is read before the first comparison, so that those needing LibreOffice
    // share its runs.
    BookShelf books;
    // Index 0 is a real workbook, so an absent one needs a value outside the range.
    const int none = -1;
    QList<int> model(tasks.size(), none), student(tasks.size(), none);
    QStringList why(tasks.size());
    // After this loop each task of a known kind has either a reason in why or both a student and a
    // model index, never a mixture. The comparison loop relies on this when it uses the indexes.
    for (int i = 0; i < tasks.size(); ++i) {
        const SheetTask& t = tasks[i];
        if (!core::sheetTaskKind(t.qtype))
            continue;
        const QString path = workbookPath(workFolder, t.testFileName);
        if (path.isEmpty()) {
            why[i] = s("（题目中的文件名“%1”不能使用，请找老师处理）").arg(t.testFileName);
            continue;
        }
        const QByteArray bytes = readStudentBook(path, &why[i]);
        if (bytes.isEmpty())
            continue;
        student[i] = books.add(bytes, QDir::toNativeSeparators(t.testFileName));
        // The model joins the shelf only when there is a student's workbook to set against it.
        model[i] = books.add(t.rightFile, t.rightFileName);
    }
    const QList<core::Workbook> read = core::Workbook::fromBytesList(books.bytes(), books.names());

    // The task's two workbooks through LibreOffice, for students who saved with it.
    QList<int> office(tasks.size(), none);
    QList<QByteArray> taskBooks; // pairs: task workbook, model
    if (!core::officeProgram().isEmpty()) {
        for (int i = 0; i < tasks.size(); ++i) {
            if (student[i] == none || !read[student[i]].savedByLibreOffice())
                continue;
            // Keeps the position of the pair's first book, its model being one further on. If only
            // tasks 1 and 3 were saved with LibreOffice, they get 0 and 2, and task 3's model is
            // at 3.
            office[i] = int(taskBooks.size());
            taskBooks << tasks[i].testFile << tasks[i].rightFile;
        }
    }
    QList<core::Workbook> asStored, resaved;
    if (!taskBooks.isEmpty()) {
        asStored =
            core::Workbook::fromBytesList(taskBooks, QStringList(taskBooks.size(), QString()));
        resaved.resize(taskBooks.size());
        QList<QByteArray> missing;
        // Only books without a prepared reading are converted, each once though several tasks use
        // it. With none missing, no conversion is started.
        for (const QByteArray& b : std::as_const(taskBooks))
            if (!prepared.contains(b) && !missing.contains(b))
                missing.append(b);
        const QList<core::Workbook> fresh = resavedInOffice(missing);
        for (qsizetype k = 0; k < taskBooks.size(); ++k) {
            const auto found = prepared.constFind(taskBooks[k]);
            // A book that is not prepared was put into missing above, so its index is valid here.
            // Its reading may still be closed, which is checked before use.
            resaved[k] =
                found != prepared.cend() ? *found : fresh.value(missing.indexOf(taskBooks[k]));
        }
    }

    SheetResult result;
    for (int i = 0; i < tasks.size(); ++i) {
        if (progress)
            progress(i + 1);
        const SheetTask& t = tasks[i];
        result.lines += taskHeading(i + 1, t.qtitle);
        // Added before the kind is tested, so that result.tasks stays parallel to the tasks. A
        // task of an unknown kind gets its heading and stays ungraded.
        TaskResult& r = result.tasks.emplace_back();
        const std::optional<core::SheetTaskKind> kind = core::sheetTaskKind(t.qtype);
        if (!kind)
            continue;
        r.graded = true;
        core::SheetComparison c;
        QString because = why[i];
        // The first reason found stands. An empty one also guarantees valid indexes, so the order
        // of the two conditions matters.
        if (because.isEmpty() && !read[student[i]].isOpen())
            because = s("（工作簿“%1”无法读取，可能已损坏）").arg(t.testFileName);
        if (because.isEmpty() && !read[model[i]].isOpen())
            because = s("（标准答案工作簿无法读取，请找老师处理）");
        if (because.isEmpty()) {
            core::OfficeReadings readings;
            const core::OfficeReadings* withOffice = nullptr;
            if (office[i] != none) {
                const int k = office[i];
                // With k = 2 this takes the stored task workbook 2, the resaved model 3 and the
                // resaved task workbook 2.
                readings = {asStored[k], resaved[k + 1], resaved[k]};
                // All three readings must have opened; otherwise the student is compared with the
                // model alone. The pointer refers to readings, which must therefore outlive the
                // call to compareSheets.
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
            r.lines.append(s("成功得分: ") + QString::number(t.score));
            // A task earns its full score or nothing: scores of 10, 20 and 15 with the second
            // failed give 25.
            result.total += t.score;
        } else {
            r.lines.append(failureLine(*kind, c));
            // A failure gets one explanation, either why nothing could be compared or the first
            // difference.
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
    core::Transaction transaction;
    // For each task the delete must run before the insert, since its condition would match the new
    // row too.
    core::Statement earlier(s("delete from excelanswer\n"
                              "where sid=:sid and qid=:qid and grade=:grade and class=:class"));
    core::Statement QExcelAnswer(
        s("insert into excelanswer(grade,class,ExamName,qid,sid,stuanswer)\n"
          "values(:grade,:class,:ExamName,:qid,:sid,:stuanswer)"));
    // Stops at the shorter list, so tasks without a result are left alone.
    for (int i = 0; i < tasks.size() && i < result.tasks.size(); ++i) {
        // Ungraded tasks get no row, and any earlier row of theirs stays.
        if (!result.tasks[i].graded)
            continue;
        const qlonglong qid = tasks[i].qid.toLongLong();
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
    // Sets the total instead of adding to it, so storing the same result again leaves the same
    // score.
    core::Statement ADOQueryMark(s("update mark\n"
                                   "set mExcel=:mExcel\n"
                                   "where mid=:mID"));
    ADOQueryMark.exec({{QStringLiteral("mExcel"), result.total},
                       {QStringLiteral("mID"), who.markId.toLongLong()}});
    transaction.commit();
}

std::function<int()> resultWrite(const QList<SheetTask>& tasks, const SheetResult& result,
                                 const HandIn& who)
{
    // The lists are captured by value, so the function can run after the caller's own are gone. It
    // returns 1 only when storing came back; an exception passes through to whoever runs it.
    return [tasks, result, who] {
        storeSheetResult(tasks, result, who);
        return 1;
    };
}

bool writeStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder, QString* error)
{
    for (const SheetTask& t : tasks) {
        const QString path = workbookPath(workFolder, t.testFileName);
        if (path.isEmpty())
            continue;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Replaces any workbook of that name, edits included. The first failure ends the loop, and
        // the workbooks written before it remain.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(t.testFile) != t.testFile.size()) {
            *error =
                s("无法写入工作簿“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString());
            return false;
        }
    }
    return true;
}

} // namespace sheettask
