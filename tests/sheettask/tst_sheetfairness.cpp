// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/sheetgrading.h"
#include "core/officelocks.h"
#include "core/workbook/convert.h"
#include "sheetbooks.h"
#include "sheetfixtures.h"
#include "support/files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace sheetfixtures;
using namespace Qt::StringLiterals;

// Students who work in LibreOffice Calc are graded fairly: one LibreOffice for the whole test
// plays the students (tests/workbook/calc_student.py drives it through its own API), and one
// hand-in grades every case together, as a set of many tasks.
class tst_SheetFairness : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void gradesAsTheStudentWorked_data();
    void gradesAsTheStudentWorked();
    void gradingLeavesNoModelBehind();
    void excelSavedWorkbooksKeepTheirRules();
    // Last: it ends the office the way a crash does.
    void lockOfAnOpenWorkbookBlocksUntilTheOfficeIsGone();

private:
    // One case: the task's kind, its workbook and model, and what the student did in Calc to
    // the task's workbook, or to `start` where set (a JSON list of steps; kUnchanged saves
    // without a change).
    struct Case
    {
        QString kind;
        QByteArray test;
        QByteArray model;
        QString steps;
        QString suffix = u"xlsx"_s;
        bool pass = false;
        QByteArray start;
    };
    void addCase(const QString& name, const Case& c);
    bool calc(const QStringList& arguments, QString* error = nullptr);
    QByteArray savedByCalc(const QByteArray& bytes, const QString& suffix, const QString& steps,
                           const QString& target = {});

    QTemporaryDir m_dir;
    QString m_work;
    QString m_pipe;
    QString m_script;
    QProcess m_office;
    QList<QPair<QString, Case>> m_cases;
    QHash<QString, admin::sheets::TaskResult> m_results;
    QStringList m_tempLeft;
};

namespace {

const QString kPython = u"/usr/bin/python3"_s;

core::CellStyle changed(void (*change)(core::CellStyle*))
{
    core::CellStyle s = song();
    change(&s);
    return s;
}

// The task workbook with A1 formatted another way.
QByteArray a1(void (*change)(core::CellStyle*))
{
    core::WorkbookWriter b = scoreSheet();
    b.setText(1, 1, u"成绩表"_s, changed(change));
    return bytes(b);
}

QByteArray withSum(const QString& formula = u"=SUM(B2:B4)"_s)
{
    core::WorkbookWriter b = scoreSheet();
    b.setFormula(5, 2, formula, arial());
    return bytes(b);
}

QByteArray withChart(const QString& title = u"成绩"_s)
{
    core::WorkbookWriter b = scoreSheet();
    addChart(&b, title);
    return bytes(b);
}

// Bold in A2, a sum in B5 and a chart: a model for all three kinds.
core::WorkbookWriter full(core::WorkbookWriter b)
{
    core::CellStyle strong = song();
    strong.bold = true;
    b.setText(2, 1, u"语文"_s, strong);
    b.setFormula(5, 2, u"=SUM(B2:B4)"_s, arial());
    addChart(&b, u"成绩"_s);
    return b;
}

core::WorkbookWriter latinSheet()
{
    core::WorkbookWriter b(u"Scores"_s);
    b.setText(1, 1, u"Subject"_s, arial());
    const char* const names[] = {"Maths", "Physics", "English"};
    for (int r = 0; r < 3; ++r) {
        b.setText(r + 2, 1, QString::fromLatin1(names[r]), arial());
        b.setNumber(r + 2, 2, 70 + 7 * r, arial());
    }
    return b;
}

QString step(const QString& cell, const QString& what, const QString& key = {},
             const QJsonValue& value = {})
{
    QJsonObject o{{u"cell"_s, cell}, {u"do"_s, what}};
    if (!key.isEmpty())
        o.insert(key, value);
    return QString::fromUtf8(QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact));
}

const QString kUnchanged = u"[]"_s;

} // namespace

bool tst_SheetFairness::calc(const QStringList& arguments, QString* error)
{
    QProcess python;
    python.start(kPython, QStringList{m_script, u"--pipe"_s, m_pipe} + arguments);
    const bool done = python.waitForFinished(180000);
    if (error)
        *error = QString::fromUtf8(python.readAllStandardError());
    return done && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// The bytes opened in Calc, changed by `steps` and saved: in the file's own format, or as
// `target` ("xls").
QByteArray tst_SheetFairness::savedByCalc(const QByteArray& bytes, const QString& suffix,
                                          const QString& steps, const QString& target)
{
    static int n = 0;
    const QString path = m_dir.filePath(u"made%1.%2"_s.arg(++n).arg(suffix));
    if (!writeFile(path, bytes))
        return {};
    QString error;
    const QString out = m_dir.filePath(u"made%1.%2"_s.arg(n).arg(target));
    const QStringList saving =
        target.isEmpty() ? QStringList{u"--save"_s} : QStringList{u"--save-as"_s, out};
    if (!calc(QStringList{u"--file"_s, path} + saving + QStringList{steps}, &error))
        qFatal("Calc: %s", qPrintable(error));
    QFile f(target.isEmpty() ? path : out);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void tst_SheetFairness::addCase(const QString& name, const Case& c)
{
    m_cases.append({name, c});
}

void tst_SheetFairness::initTestCase()
{
    const QString program = core::officeProgram();
    if (program.isEmpty() || !QFileInfo::exists(u"/usr/lib/python3/dist-packages/uno.py"_s))
        QSKIP("LibreOffice and python3-uno are not installed here");
    m_script = qEnvironmentVariable("EXAM_SOURCE_DIR") + u"/tests/workbook/calc_student.py"_s;
    QVERIFY2(QFileInfo::exists(m_script), qPrintable(m_script));
    m_work = m_dir.filePath(u"work"_s);
    QVERIFY(QDir().mkpath(m_work));

    // soffice.bin itself, so that killing the process is the office crashing.
    const QString bin =
        QFileInfo(QFileInfo(program).canonicalFilePath()).dir().filePath(u"soffice.bin"_s);
    m_pipe = u"tandrel-fairness-%1"_s.arg(QCoreApplication::applicationPid());
    const QStringList options{u"-env:UserInstallation="_s +
                                  QUrl::fromLocalFile(m_dir.filePath(u"profile"_s)).toString(),
                              u"--headless"_s,
                              u"--invisible"_s,
                              u"--nologo"_s,
                              u"--norestore"_s,
                              u"--nodefault"_s};
    const QString office = QFileInfo(bin).isExecutable() ? bin : program;
    // On its first start with a new profile the office makes the profile and asks its
    // launcher for a restart; here that happens before the real start.
    QProcess::execute(office, options + QStringList{u"--terminate_after_init"_s});
    m_office.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_office.start(office, options + QStringList{u"--accept=pipe,name=%1;urp;"_s.arg(m_pipe)});
    QVERIFY(m_office.waitForStarted(30000));
    QString error;
    QVERIFY2(calc({u"--wait"_s, u"240"_s}, &error), qPrintable(error));

    const QByteArray test = bytes(scoreSheet());
    const QByteArray model = bytes(full(scoreSheet()));
    const QStringList kinds{u"格式"_s, u"内容"_s, u"图表"_s};

    // The model opened in Calc and saved unchanged passes its own tasks.
    for (const QString& kind : kinds) {
        addCase(u"libxlsxwriter model saved unchanged, "_s + kind,
                {kind, test, model, kUnchanged, u"xlsx"_s, true, model});
        addCase(u"Latin model saved unchanged, "_s + kind,
                {kind, bytes(latinSheet()), bytes(full(latinSheet())), kUnchanged, u"xlsx"_s, true,
                 bytes(full(latinSheet()))});
    }
    const QByteArray testMadeInCalc = savedByCalc(test, u"xlsx"_s, kUnchanged);
    const QByteArray modelMadeInCalc =
        savedByCalc(testMadeInCalc, u"xlsx"_s,
                    u"[{\"cell\":\"A2\",\"do\":\"bold\"},{\"cell\":\"B5\",\"do\":\"type\",\"text\":"
                    u"\"=SUM(B2:B4)\"},{\"cell\":\"A2:B4\",\"do\":\"chart\",\"type\":\"column\","
                    u"\"title\":\"成绩\"}]"_s);
    const QByteArray testXls = savedByCalc(test, u"xlsx"_s, kUnchanged, u"xls"_s);
    const QByteArray modelXls = savedByCalc(model, u"xlsx"_s, kUnchanged, u"xls"_s);
    for (const QString& kind : kinds) {
        addCase(
            u"model made in Calc saved unchanged, "_s + kind,
            {kind, testMadeInCalc, modelMadeInCalc, kUnchanged, u"xlsx"_s, true, modelMadeInCalc});
        addCase(u".xls model saved unchanged as .xls, "_s + kind,
                {kind, testXls, modelXls, kUnchanged, u"xls"_s, true, modelXls});
    }

    // The change the task asks for, made in Calc on the task's workbook, passes; another
    // change or none fails.
    const QByteArray boldA1 = a1([](core::CellStyle* s) { s->bold = true; });
    const QByteArray heiti = a1([](core::CellStyle* s) { s->fontName = u"黑体"_s; });
    const QByteArray big = a1([](core::CellStyle* s) { s->fontSize = 16; });
    const QByteArray red = a1([](core::CellStyle* s) { s->color = u"FF0000"_s; });
    const QByteArray boxed = a1([](core::CellStyle* s) {
        s->borderLeft = s->borderRight = s->borderTop = s->borderBottom = u"thin"_s;
    });
    const QByteArray centred = a1([](core::CellStyle* s) { s->horizontal = u"center"_s; });
    const struct
    {
        const char* name;
        QString kind;
        QByteArray model;
        QString steps;
        bool pass;
    } changes[] = {
        {"bold", u"格式"_s, boldA1, step(u"A1"_s, u"bold"_s), true},
        {"italic for bold", u"格式"_s, boldA1, step(u"A1"_s, u"italic"_s), false},
        {"nothing for bold", u"格式"_s, boldA1, kUnchanged, false},
        {"font 黑体", u"格式"_s, heiti, step(u"A1"_s, u"font"_s, u"name"_s, u"黑体"_s), true},
        {"font 楷体 for 黑体", u"格式"_s, heiti, step(u"A1"_s, u"font"_s, u"name"_s, u"楷体"_s),
         false},
        {"nothing for 黑体", u"格式"_s, heiti, kUnchanged, false},
        {"size 16", u"格式"_s, big, step(u"A1"_s, u"size"_s, u"points"_s, 16), true},
        {"size 14 for 16", u"格式"_s, big, step(u"A1"_s, u"size"_s, u"points"_s, 14), false},
        {"red", u"格式"_s, red, step(u"A1"_s, u"color"_s, u"rgb"_s, u"FF0000"_s), true},
        {"blue for red", u"格式"_s, red, step(u"A1"_s, u"color"_s, u"rgb"_s, u"0000FF"_s), false},
        {"thin border", u"格式"_s, boxed, step(u"A1"_s, u"border"_s, u"style"_s, u"thin"_s), true},
        {"thick border for thin", u"格式"_s, boxed,
         step(u"A1"_s, u"border"_s, u"style"_s, u"thick"_s), false},
        {"centred", u"格式"_s, centred, step(u"A1"_s, u"halign"_s, u"value"_s, u"center"_s), true},
        {"right for centred", u"格式"_s, centred,
         step(u"A1"_s, u"halign"_s, u"value"_s, u"right"_s), false},
        {"formula", u"内容"_s, withSum(), step(u"B5"_s, u"type"_s, u"text"_s, u"=SUM(B2:B4)"_s),
         true},
        {"another formula", u"内容"_s, withSum(),
         step(u"B5"_s, u"type"_s, u"text"_s, u"=AVERAGE(B2:B4)"_s), false},
        {"nothing for a formula", u"内容"_s, withSum(), kUnchanged, false},
        {"column chart with its title", u"图表"_s, withChart(),
         u"[{\"cell\":\"A2:B4\",\"do\":\"chart\",\"type\":\"column\",\"title\":\"成绩\"}]"_s, true},
        {"line chart for a column chart", u"图表"_s, withChart(),
         u"[{\"cell\":\"A2:B4\",\"do\":\"chart\",\"type\":\"line\",\"title\":\"成绩\"}]"_s, false},
        {"another title", u"图表"_s, withChart(),
         u"[{\"cell\":\"A2:B4\",\"do\":\"chart\",\"type\":\"column\",\"title\":\"分数\"}]"_s,
         false},
        {"no chart", u"图表"_s, withChart(), kUnchanged, false},
    };
    for (const auto& c : changes)
        addCase(QString::fromUtf8(c.name), {c.kind, test, c.model, c.steps, u"xlsx"_s, c.pass, {}});

    // The same with a model made in Calc, and with .xls workbooks.
    const QByteArray heitiInCalc =
        savedByCalc(testMadeInCalc, u"xlsx"_s, step(u"A1"_s, u"font"_s, u"name"_s, u"黑体"_s));
    addCase(u"font 黑体, model made in Calc"_s, {u"格式"_s,
                                                 testMadeInCalc,
                                                 heitiInCalc,
                                                 step(u"A1"_s, u"font"_s, u"name"_s, u"黑体"_s),
                                                 u"xlsx"_s,
                                                 true,
                                                 {}});
    addCase(u"nothing for 黑体, model made in Calc"_s,
            {u"格式"_s, testMadeInCalc, heitiInCalc, kUnchanged, u"xlsx"_s, false, {}});
    const QByteArray boldXls = savedByCalc(boldA1, u"xlsx"_s, kUnchanged, u"xls"_s);
    addCase(u"bold in an .xls"_s,
            {u"格式"_s, testXls, boldXls, step(u"A1"_s, u"bold"_s), u"xls"_s, true, {}});
    addCase(u"nothing for bold in an .xls"_s,
            {u"格式"_s, testXls, boldXls, kUnchanged, u"xls"_s, false, {}});

    // Two tasks on one workbook in the writer's default style, as the demo lab's set: the
    // text typed for the content task does not fail the format task, nor the bold the content.
    core::WorkbookWriter plain;
    const char* const subjects[] = {"语文", "数学", "英语"};
    for (int r = 0; r < 3; ++r) {
        plain.setText(r + 2, 1, QString::fromUtf8(subjects[r]));
        plain.setNumber(r + 2, 2, 80 + 5 * r);
    }
    core::WorkbookWriter typed = plain;
    typed.setText(1, 1, u"成绩表"_s);
    core::WorkbookWriter bolded = plain;
    core::CellStyle strong;
    strong.bold = true;
    bolded.setText(2, 1, u"语文"_s, strong);
    const QString both =
        u"[{\"cell\":\"A1\",\"do\":\"type\",\"text\":\"成绩表\"},{\"cell\":\"A2\",\"do\":\"bold\"}]"_s;
    addCase(u"two tasks on one workbook, the format"_s,
            {u"格式"_s, bytes(plain), bytes(bolded), both, u"xlsx"_s, true, {}});
    addCase(u"two tasks on one workbook, the content"_s,
            {u"内容"_s, bytes(plain), bytes(typed), both, u"xlsx"_s, true, {}});

    // Each student's workbook: the task's workbook changed in Calc and saved in place.
    QList<core::SheetTask> tasks;
    for (int i = 0; i < m_cases.size(); ++i) {
        const Case& c = m_cases[i].second;
        const QString name = u"学生%1.%2"_s.arg(i + 1).arg(c.suffix);
        const QString path = QDir(m_work).filePath(name);
        QVERIFY(writeFile(path, c.start.isEmpty() ? c.test : c.start));
        QVERIFY2(calc({u"--file"_s, path, u"--save"_s, c.steps}, &error), qPrintable(error));
        tasks.append(task(c.kind, name, c.test, c.model, 10, QString::number(i + 1)));
    }

    // One hand-in grades them all; its temp folders go into a folder of the test's own.
    const QString temp = m_dir.filePath(u"temp"_s);
    QVERIFY(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toLocal8Bit());
    // As the teacher's side does it: LibreOffice's readings of the set's workbooks are made
    // once and kept. Without them grading runs LibreOffice itself, to the same result.
    QList<QByteArray> setBooks;
    for (const core::SheetTask& t : std::as_const(tasks))
        setBooks << t.testFile << t.rightFile;
    const admin::sheets::OfficeSaves prepared = admin::sheets::saveInOffice(setBooks);
    const core::StudentBooks books = sheettask::readStudentWorkbooks(tasks, m_work);
    QList<QByteArray> asked;
    const admin::sheets::SheetResult result =
        admin::sheets::gradeSheetTasks(tasks, books, {}, [&](const QList<QByteArray>& needed) {
            asked = needed;
            return prepared;
        });
    const admin::sheets::SheetResult unprepared = admin::sheets::gradeSheetTasks(tasks, books);
    qputenv("TMPDIR", oldTemp);
    m_tempLeft = QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY(!prepared.isEmpty());
    QVERIFY(!asked.isEmpty());
    QCOMPARE(unprepared.lines, result.lines);
    for (int i = 0; i < m_cases.size(); ++i)
        m_results.insert(m_cases[i].first, result.tasks.value(i));
}

void tst_SheetFairness::cleanupTestCase()
{
    if (m_office.state() != QProcess::NotRunning) {
        calc({u"--terminate"_s});
        if (!m_office.waitForFinished(30000)) {
            m_office.kill();
            m_office.waitForFinished(5000);
        }
    }
}

void tst_SheetFairness::gradesAsTheStudentWorked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pass");
    for (const auto& [name, c] : std::as_const(m_cases))
        QTest::newRow(qPrintable(name)) << name << c.pass;
}

void tst_SheetFairness::gradesAsTheStudentWorked()
{
    QFETCH(QString, name);
    QFETCH(bool, pass);
    const admin::sheets::TaskResult r = m_results.value(name);
    QVERIFY(r.graded);
    QVERIFY2(r.passed == pass, qPrintable(r.lines.join(u' ')));
}

// The models went through LibreOffice in private temp folders, removed at once; the work
// folder holds only the students' workbooks.
void tst_SheetFairness::gradingLeavesNoModelBehind()
{
    QCOMPARE(m_tempLeft, QStringList());
    for (const QString& name :
         QDir(m_work).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        QVERIFY2(name.startsWith(u"学生"_s), qPrintable(name));
}

// A workbook that Excel saved (libxlsxwriter names Excel as its maker too) is graded by the
// model's readings alone: the font name that Calc writes for Chinese text fails there.
void tst_SheetFairness::excelSavedWorkbooksKeepTheirRules()
{
    core::WorkbookWriter asCalcWrites = scoreSheet();
    core::CellStyle noto = song();
    noto.fontName = u"Noto Sans CJK SC"_s;
    asCalcWrites.setText(1, 1, u"成绩表"_s, noto);
    const QString name = u"excel.xlsx"_s;
    QVERIFY(writeFile(QDir(m_work).filePath(name), bytes(asCalcWrites)));
    const QByteArray test = bytes(scoreSheet());
    const QList<core::SheetTask> tasks{task(u"格式"_s, name, test, test)};
    const admin::sheets::SheetResult result =
        admin::sheets::gradeSheetTasks(tasks, sheettask::readStudentWorkbooks(tasks, m_work));
    QCOMPARE(result.tasks[0].lines,
             (QStringList{u"本题没有有正确完成"_s, u"（A1：字体与要求不同）"_s}));
    QFile::remove(QDir(m_work).filePath(name));
}

void tst_SheetFairness::lockOfAnOpenWorkbookBlocksUntilTheOfficeIsGone()
{
    const QString path = QDir(m_work).filePath(u"打开的.xlsx"_s);
    QVERIFY(writeFile(path, bytes(scoreSheet())));
    QString error;
    QVERIFY2(calc({u"--file"_s, path, u"--keep-open"_s, kUnchanged}, &error), qPrintable(error));
    const QString lock = core::platform::officeLockFile(path);
    QVERIFY(!lock.isEmpty());
    QCOMPARE(core::platform::liveOfficeLock(path), lock);

    m_office.kill(); // the office crashes with the workbook open
    QVERIFY(m_office.waitForFinished(30000));
    QVERIFY(QFileInfo::exists(lock));
    QCOMPARE(core::platform::liveOfficeLock(path), QString());
}

QTEST_GUILESS_MAIN(tst_SheetFairness)
#include "tst_sheetfairness.moc"
