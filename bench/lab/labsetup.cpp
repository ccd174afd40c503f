// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's exam set up through the admin command, as a school sets one up.
#include "admin/banks.h"
#include "admin/examconfig.h"
#include "core/database.h"
#include "core/sql.h"
#include "core/workbook/writer.h"
#include "examdb/commands.h"
#include "labbank.h"
#include "labsheets.h"

#include <QDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace lab {

namespace {

// Sets up one lab room's exam in two stages. The question banks and a generated roster are first
// written out as workbooks, then brought in by running admin commands inside this process against
// the given settings file. Once those commands have succeeded, the database is opened directly to
// add the typing texts and to store which sets the room takes. The first step that fails ends the
// setup with false, and whatever earlier steps wrote stays in place.
bool save(const core::WorkbookWriter& w, const QString& path, QString* error)
{
    return w.save(path, error);
}

// A sheet with headings in row 1 and the rows below, from column 1.
bool writeSheet(const QString& path, const QStringList& headings, const QList<QVariantList>& rows,
                QString* error)
{
    core::WorkbookWriter w(u"Sheet1"_s);
    for (int c = 0; c < headings.size(); ++c)
        w.setText(1, c + 1, headings.at(c));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariant& v = rows.at(r).at(c);
            // An int or double becomes a numeric cell and other values become text. An empty value
            // writes no cell, so the theory sheet's last column stays blank. Row index 0 lands in
            // row 2, below the headings.
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double)
                w.setNumber(r + 2, c + 1, v.toDouble());
            else if (!v.toString().isEmpty())
                w.setText(r + 2, c + 1, v.toString());
        }
    }
    return save(w, path, error);
}

// Captures both output streams but uses just the error one. The caller's string changes only when
// the code is not Ok; it then holds the joined arguments, a colon and the trimmed message.
int admin(const QStringList& args, QString* error)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int rc = examdb::run(args, o, e);
    if (rc != examdb::Ok)
        *error = args.join(u' ') + u": "_s + err.trimmed();
    return rc;
}

} // namespace

// A run with `shared` true does the init and brings in the question sets and typing texts. With
// `shared` false only the classroom, its students and its config are added, yet that config names
// the same sets and texts, so a shared run has to come first.
bool setUpExam(const QString& settingsPath, const QString& folder, int students, const Room& room,
               bool shared, QString* error)
{
    const QDir dir(folder);
    QList<QVariantList> roster;
    for (int n = 1; n <= students; ++n)
        roster.append({kGrade, room.klass, n, studentName(n), n % 2 ? u"男"_s : u"女"_s});
    QList<QVariantList> theory;
    for (const TheoryQuestion& q : theoryBank())
        theory.append({int(theory.size() + 1), q.title, q.columns[0], q.columns[1], q.columns[2],
                       q.columns[3], q.answer, q.score, q.type, QString()});
    QList<QVariantList> files;
    for (const FileTaskDef& t : fileBank())
        files.append({int(files.size() + 1), t.kind, t.title, t.other, t.olds, t.news, t.score});
    QList<QVariantList> sheets;
    for (const SheetTaskDef& t : sheetBank()) {
        sheets.append({int(sheets.size() + 1), t.kind, t.title, t.testFile, t.modelFile, t.score});
        if (!save(scoreSheet(t.kind, false), dir.filePath(t.testFile), error) ||
            !save(scoreSheet(t.kind, true), dir.filePath(t.modelFile), error))
            return false;
    }
    const QString rosterFile = dir.filePath(u"名单.xlsx"_s);
    // The base names are the constants by which the config below selects the sets, while the
    // import commands receive nothing but the path. Keep the two alike.
    const QString theoryFile = dir.filePath(kTheorySet + u".xlsx"_s);
    const QString fileFile = dir.filePath(kFileSet + u".xlsx"_s);
    const QString sheetFile = dir.filePath(kSheetSet + u".xlsx"_s);
    if (!writeSheet(rosterFile, {u"年级"_s, u"班别"_s, u"学号"_s, u"姓名"_s, u"性别"_s}, roster,
                    error) ||
        !writeSheet(theoryFile,
                    {u"序号"_s, u"题目"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"答案"_s, u"分数"_s,
                     u"类型"_s, u"图片"_s},
                    theory, error) ||
        !writeSheet(
            fileFile,
            {u"序号"_s, u"类型"_s, u"题目"_s, u"其它文件"_s, u"原文件"_s, u"新文件"_s, u"分数"_s},
            files, error) ||
        !writeSheet(sheetFile,
                    {u"序号"_s, u"类型"_s, u"题目"_s, u"考试文件"_s, u"答案文件"_s, u"分数"_s},
                    sheets, error))
        return false;

    const QStringList settings = {u"--settings"_s, settingsPath};
    QList<QStringList> commands = {QStringList{u"classroom"_s, u"add"_s, room.classroom},
                                   QStringList{u"import"_s, u"students"_s, rosterFile}};
    // The order becomes init, classroom, students, theory, filetasks, sheettasks. Init is
    // prepended so that it runs ahead of the two commands already listed.
    if (shared) {
        commands.prepend({u"init"_s});
        commands += {QStringList{u"import"_s, u"theory"_s, theoryFile},
                     QStringList{u"import"_s, u"filetasks"_s, fileFile},
                     QStringList{u"import"_s, u"sheettasks"_s, sheetFile}};
    }
    for (const QStringList& command : std::as_const(commands)) {
        if (admin(settings + command, error) != examdb::Ok)
            return false;
    }

    // "选择试题": every component, the sets just imported.
    const core::db::OpenResult open = core::db::open(core::Settings::fromFile(settingsPath));
    if (!open.ok) {
        *error = open.error;
        return false;
    }
    admin::ExamConfig config;
    config.englist = config.chinese = config.lilun = config.windows = config.excel = true;
    config.nowExam = kExam;
    config.nowEnglistText = u"英文一"_s;
    config.englistTime = u"1"_s;
    config.nowChineseText = u"中文一"_s;
    config.chineseTime = u"1"_s;
    config.nowLinLunQ = kTheorySet;
    config.nowFileTask = kFileSet;
    config.nowSheetTask = kSheetSet;
    try {
        // The typing texts, as the console's "设置文章" adds them.
        if (shared) {
            admin::banks::addText(u"Englist"_s, config.nowEnglistText,
                                  u"The quick brown fox jumps over the lazy dog."_s);
            admin::banks::addText(u"Chinese"_s, config.nowChineseText,
                                  u"计算机是一种能够按照程序自动处理信息的电子设备。"_s);
        }
        // Runs for every room, shared or not, after the texts it names have been added.
        admin::storeExamConfig(room.classroom, config);
    } catch (const core::Failure& f) {
        *error = f.text();
        return false;
    }
    return true;
}

} // namespace lab
