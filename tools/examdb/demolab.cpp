// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/demolab.h"

#include "admin/banks.h"
#include "admin/taskbanks.h"
#include "admin/theorybank.h"
#include "core/classroom.h"
#include "core/picture.h"
#include "core/sql.h"
#include "core/workbook/writer.h"
#include "examdb/commands.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace examdb {

namespace {

// Fills a fresh database with a complete sample lab. loadDemoLab first stores the classroom row,
// the students and the typing texts in one transaction. It then writes the theory, file and
// spreadsheet banks as workbooks into a folder and imports them from there, so the files must be
// written before their import. The tables at the top hold the content, and the helpers turn a
// failed save or import into a core::Failure that ends the loading. The classroom row refers to
// texts and the theory set by name, so those names must agree throughout.
const char* const kNames[] = {"王浩然", "李欣怡", "张子轩", "刘雨涵", "陈俊杰", "杨梓萱",
                              "赵宇航", "黄诗琪", "周明轩", "吴佳怡", "徐天佑", "孙可馨",
                              "马骏驰", "朱思彤", "胡博文", "郭雅婷", "何嘉豪", "高若曦",
                              "林志远", "罗晓彤", "郑凯文", "梁雨桐", "谢一鸣", "宋欣然",
                              "唐子豪", "许梦琪", "韩宇轩", "冯静怡", "邓俊熙", "曹文静"};

// One row of the theory workbook. An empty string leaves its cell out; the pointers must not be
// null, because writeTheorySheet reads the first character to decide.
struct Question
{
    const char* title;
    const char* a;
    const char* b;
    const char* c;
    const char* d;
    const char* answer;
    int score;
    int ntype;
};

// The use of the fields depends on ntype. With 0 the answer is one letter, with 1 several, such as
// AC, and with 2 it is T or F with no options. With 3 the answer stays empty and the option fields
// hold the text for each blank in turn, with | between accepted spellings.
const Question kQuestions[] = {
    {"计算机中存储数据的最小单位是", "位", "字节", "字", "千字节", "A", 2, 0},
    {"下列设备中属于输入设备的是", "显示器", "打印机", "键盘", "音箱", "C", 2, 0},
    {"在 Windows 中, 复制选中内容的快捷键是", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+Z", "B", 2, 0},
    {"下列属于操作系统的有", "Linux", "Excel", "Windows", "Word", "AC", 4, 1},
    {"下列文件扩展名表示图片文件的有", ".jpg", ".png", ".gif", ".txt", "ABC", 4, 1},
    {"删除到回收站的文件还可以还原", "", "", "", "", "T", 2, 2},
    {"关机前不需要保存正在编辑的文件", "", "", "", "", "F", 2, 2},
    {"1 字节等于____位", "8|八", "", "", "", "", 2, 3},
    {"电子表格中, 求和函数是____, 求平均值函数是____", "SUM|sum", "AVERAGE|average", "", "", "", 4,
     3},
};

const char* const kEnglish =
    "The quick brown fox jumps over the lazy dog. Typing is a skill that grows with practice. "
    "Keep your fingers on the home row, look at the screen and not at the keys, and try to "
    "type every word correctly before you try to type it quickly.";
const char* const kEnglish2 =
    "Computers store information as numbers. Every letter you type is turned into a code, "
    "saved in memory and shown again on the screen. Good habits at the keyboard save time "
    "in every subject you study.";
const char* const kChinese =
    "计算机是一种能够按照程序自动进行信息处理的电子设备。学习使用计算机，要从正确的指法开始，"
    "做到眼睛看屏幕，手指放在基准键上，打字又快又准。";
const char* const kChinese2 = "电子表格可以帮助我们整理数据、计算成绩和绘制图表。熟练掌握公式和函数"
                              "，能让学习和工作更加轻松。";

} // namespace

namespace {

// One row of the file task workbook; as in Question, an empty string leaves its cell out and null
// is not allowed.
struct FileTask
{
    const char* kind;
    const char* title;
    const char* otherFiles;
    const char* oldFiles;
    const char* newFiles;
};

// Creating names only a new path, deleting only an old one, copying and renaming both. The copy
// task also lists its target folder under otherFiles; a trailing backslash marks a folder.
const FileTask kFileTasks[] = {
    {"新建", "在考试文件夹中新建文件夹“作业”", "", "", "作业\\"},
    {"复制", "把文件“通知.txt”复制到文件夹“作业”中", "作业\\", "通知.txt", "作业\\通知.txt"},
    {"改名", "把文件“草稿.txt”改名为“定稿.txt”", "", "草稿.txt", "定稿.txt"},
    {"删除", "删除文件“临时.tmp”", "", "临时.tmp", ""},
};

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure, too, so a full disk does not pass for a finished file.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Turns the writer's false into an exception, so the callers need no error path of their own.
void save(const core::WorkbookWriter& book, const QString& path)
{
    QString error;
    if (!book.save(path, &error))
        throw core::Failure(error);
}

// A small picture drawn pixel by pixel, so no font or window system is needed.
QByteArray demoPicture()
{
    // The size keeps the colours in range: red ends at 60 + 159 = 219 and green at 120 + 99 = 219,
    // both below 255. Blue switches between 90 and 220 in squares of 20 pixels, so x = 0 gives 90
    // and x = 20 gives 220 in the top row.
    QImage image(160, 100, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(60 + x, 120 + y, (x / 20 + y / 20) % 2 ? 220 : 90));
    return core::picture::encodeJpeg(image);
}

void writeTheorySheet(const QDir& dir)
{
    core::WorkbookWriter book;
    const char* const headings[] = {"序号", "题目", "A",    "B",    "C",
                                    "D",    "答案", "分数", "题型", "图片"};
    for (int c = 0; c < 10; ++c)
        book.setText(1, c + 1, s(headings[c]));
    // Row 1 holds the headings, so question n stands in row n + 1 and its number is row - 1.
    int row = 2;
    for (const Question& q : kQuestions) {
        book.setNumber(row, 1, row - 1);
        // The order must match the headings: index 0, the title, goes to column 2 and index 5, the
        // answer, to column 7. Score, type and picture follow in 8 to 10.
        const char* const texts[] = {q.title, q.a, q.b, q.c, q.d, q.answer};
        for (int c = 0; c < 6; ++c)
            if (*texts[c])
                book.setText(row, c + 2, s(texts[c]));
        book.setNumber(row, 8, q.score);
        book.setNumber(row, 9, q.ntype);
        ++row;
    }
    // The picture question shows that cells name pictures relative to the workbook.
    dir.mkpath(s("img"));
    // Opening a file for writing does not create its folder, which is why img is made first.
    if (!writeWhole(dir.filePath(s("img/flag.jpg")), demoPicture()))
        throw core::Failure(s("无法写入示例图片 ") + dir.filePath(s("img/flag.jpg")));
    // Row 6 is the fifth question, the one about picture extensions. A question inserted before it
    // would move the picture to another one.
    book.setText(6, 10, s("img\\flag.jpg"));
    // The set takes its title from the file name without the extension, and nowLinLunQ in
    // loadDemoLab must name the same set.
    save(book, dir.filePath(s("信息技术基础.xlsx")));
}

void writeFileTaskSheet(const QDir& dir)
{
    core::WorkbookWriter book;
    const char* const headings[] = {"序号", "类型", "题目", "其它文件", "原文件", "新文件", "分数"};
    for (int c = 0; c < 7; ++c)
        book.setText(1, c + 1, s(headings[c]));
    int row = 2;
    for (const FileTask& t : kFileTasks) {
        book.setNumber(row, 1, row - 1);
        const char* const texts[] = {t.kind, t.title, t.otherFiles, t.oldFiles, t.newFiles};
        for (int c = 0; c < 5; ++c)
            if (*texts[c])
                book.setText(row, c + 2, s(texts[c]));
        book.setNumber(row, 7, 5);
        ++row;
    }
    save(book, dir.filePath(s("文件操作练习.xlsx")));
}

// Writes the workbook that students start from, one model answer for each task, and the index that
// names them. Row 1 of the start file stays empty because the first task is to fill in A1.
void writeSheetTaskSheet(const QDir& dir)
{
    core::WorkbookWriter start;
    const char* const subjects[] = {"语文", "数学", "英语"};
    for (int r = 0; r < 3; ++r) {
        start.setText(r + 2, 1, s(subjects[r]));
        start.setNumber(r + 2, 2, 80 + 5 * r);
    }
    save(start, dir.filePath(s("成绩表.xlsx")));
    // Both answers begin as copies of start, so each differs from the start file only in what its
    // task asks for: the text in A1 here, bold type in A2 below.
    core::WorkbookWriter content = start;
    content.setText(1, 1, s("成绩表"));
    save(content, dir.filePath(s("成绩表答案.xlsx")));
    core::WorkbookWriter bold = start;
    core::CellStyle strong;
    strong.bold = true;
    bold.setText(2, 1, s("语文"), strong);
    save(bold, dir.filePath(s("成绩表格式答案.xlsx")));

    core::WorkbookWriter index;
    const char* const headings[] = {"序号", "类型", "题目", "考试文件", "标准答案", "分数"};
    for (int c = 0; c < 6; ++c)
        index.setText(1, c + 1, s(headings[c]));
    // These names must match the files saved above; they carry no folder, as the index lies beside
    // them.
    const char* const tasks[][4] = {
        {"内容", "在 A1 单元格输入“成绩表”", "成绩表.xlsx", "成绩表答案.xlsx"},
        {"格式", "把 A2 单元格的文字设为粗体", "成绩表.xlsx", "成绩表格式答案.xlsx"}};
    for (int r = 0; r < 2; ++r) {
        index.setNumber(r + 2, 1, r + 1);
        for (int c = 0; c < 4; ++c)
            index.setText(r + 2, c + 2, s(tasks[r][c]));
        index.setNumber(r + 2, 6, 10);
    }
    save(index, dir.filePath(s("表格练习.xlsx")));
}

// The importers report a refusal in their result; this makes it a Failure, as loadDemoLab has no
// return value to carry it.
void imported(const admin::banks::ImportOutcome& outcome)
{
    if (outcome.kind != admin::banks::ImportOutcome::Imported)
        throw core::Failure(outcome.message);
}

} // namespace

void loadDemoLab(const QString& classroomKey, const QString& bankFolder)
{
    {
        // Covers the classroom row, the students and the texts, so a failure among them skips the
        // commit. The bank imports come after the block, and what was committed stays even if one
        // of them fails.
        core::Transaction transaction;
        core::addClassroom(classroomKey);
        core::Statement room(s(
            "update classroom set nowExam = :nowExam, Englist = 'T', Chinese = 'T', LiLun = 'T',\n"
            " nowEnglistText = :nowEnglistText, EnglistTime = '5',\n"
            " nowChineseText = :nowChineseText, ChineseTime = '5', nowLinLunQ = :nowLinLunQ\n"
            "where classroom = :classroom"));
        room.exec({{s("classroom"), classroomKey},
                   {s("nowExam"), s("期末考试")},
                   {s("nowEnglistText"), s("英文练习一")},
                   {s("nowChineseText"), s("中文练习一")},
                   {s("nowLinLunQ"), s("信息技术基础")}});

        core::Statement student(s("insert into students  (sGrade, sClass, sNo, sName,Sex)\n"
                                  "values(:sGrade,  :sClass,  :sNo,  :sName, :Sex)"));
        // Numbers follow the order of kNames, and odd ones are entered as 男, even ones as 女, so
        // the names must keep alternating.
        int no = 1;
        for (const char* name : kNames) {
            student.exec({{s("sGrade"), s("高一")},
                          {s("sClass"), s("1班")},
                          {s("sNo"), no},
                          {s("sName"), s(name)},
                          {s("Sex"), no % 2 ? s("男") : s("女")}});
            ++no;
        }

        const struct
        {
            const char* type;
            const char* name;
            const char* text;
        } texts[] = {{"Englist", "英文练习一", kEnglish},
                     {"Englist", "英文练习二", kEnglish2},
                     {"Chinese", "中文练习一", kChinese},
                     {"Chinese", "中文练习二", kChinese2}};
        // The first text of each type is the one that the classroom row already names as current.
        for (const auto& t : texts)
            admin::banks::addText(s(t.type), s(t.name), s(t.text));
        transaction.commit();
    }

    // The banks go in as a teacher's files would, through the console's imports.
    QTemporaryDir scratch;
    // The temporary folder is deleted with scratch at the end of the function, after the imports
    // have read from it. Files in a folder given by the caller stay there.
    const QDir dir(bankFolder.isEmpty() ? scratch.path() : bankFolder);
    // Creates the folder with its parents and also succeeds when it already exists.
    if (!dir.mkpath(s(".")))
        throw core::Failure(s("无法建立文件夹 ") + dir.path());
    writeTheorySheet(dir);
    writeFileTaskSheet(dir);
    writeSheetTaskSheet(dir);
    imported(admin::banks::importTheory(dir.filePath(s("信息技术基础.xlsx"))));
    imported(admin::banks::importFileTasks(dir.filePath(s("文件操作练习.xlsx"))));
    imported(admin::banks::importSheetTasks(dir.filePath(s("表格练习.xlsx"))));
}

} // namespace examdb
