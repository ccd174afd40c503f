// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/commands.h"

#include "admin/othersettings.h"
#include "admin/roster.h"
#include "admin/workbookinuse.h"
#include "core/classroom.h"
#include "core/database.h"
#include "core/network.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sql.h"
#include "core/workbook/workbook.h"
#include "examdb/banks.h"
#include "examdb/check.h"
#include "examdb/demolab.h"
#include "examdb/gradesheets.h"
#include "examdb/regrade.h"
#include "examdb/reports.h"
#include "examdb/sheet.h"
#include "examdb/stationlogin.h"

namespace examdb {

namespace {

// Turns a command line into one administrative action on the exam database and an exit code. run
// takes out --settings, answers help, version and sheet without a database, loads the settings
// into a Context and hands the remaining words to a cmd function. That function opens the
// connection through connect, does its work or passes it to a helper, and returns an ExitCode. A
// core::Failure thrown on the way is caught in run, which also closes the connection at the end.
// The usage text repeats the exit codes, so a change to ExitCode needs one here too.
const char* const kUsage =
    "用法: examdb [--settings 文件] 命令\n"
    "\n"
    "按设置文件 (默认 $TANDREL_INI, 否则 /etc/tandrel.ini) 连接考试数据库并执行:\n"
    "  check                  连接数据库并读本机房的 classroom 行, 显示读到的内容 "
    "(不显示密码);\n"
    "                         每台机器装好后用它检查\n"
    "  init [--force]         建立考试数据库的全部表; 已有表时拒绝, --force 删除后重建 "
    "(数据全部丢失)\n"
    "  upgrade                给以前版本建的数据库加上本版本的表, 触发器, 视图和函数 "
    "(不删任何数据)\n"
    "  station-login revoke 登录名\n"
    "                         收回以前版本给学生机登录的全部权限 (学生机现在只连接考试服务 "
    "examd)\n"
    "  audit --exam 考试名称 [--student 学号 [--grade 级别 --class 班别]]\n"
    "                         成绩, 答案和登录的写入记录, 从早到晚, 用制表符分隔: 时间, 计算机"
    "地址,\n"
    "                         登录, 程序, 表, 学生, 列, 原值, 新值\n"
    "  classroom add 名称 [--network 网络]\n"
    "                         增加一个机房 (classroom 行), 考试盘默认 d:; 网络见下\n"
    "  classroom network 名称 网络\n"
    "                         本机房学生机所在的网络, 例如 192.168.3.0/24, 多个用逗号隔开;\n"
    "                         考试服务拒绝网络以外的请求. \"\" 为不限\n"
    "  classroom list         列出全部机房: 名称, 考试盘, 考试名称, 级别, 班别, 网络\n"
    "  demo [--force] [--banks 文件夹]\n"
    "                         建表并装入示例机房: 一个班 30 名学生, 打字文本, 理论题, Windows "
    "题和\n"
    "                         Excel 题各一套; 题库的表格文件写入 --banks 文件夹, 可再次导入\n"
    "  import students 文件   从表格文件导入学生名单 (与教师机\"从EXCEL导入\"相同的检查)\n"
    "  regrade --exam 考试名称 [--grade 级别 --class 班别]\n"
    "                         按现在的标准答案重新评定理论成绩 (改正答案之后用), "
    "全部在一个事务中;\n"
    "                         每名学生一行: sid, 原成绩, 新成绩. 表格交卷 (每名学生最后一份)\n"
    "                         也按现在的标准答案工作簿重新评分: 每份一行 sid, 原成绩, 新成绩\n"
    "  grade sheets [--watch] 评定全部等待评分的表格交卷, 每份一行: 交卷号, sid, 得分;\n"
    "                         --watch 之后继续评定新交的卷, 直到按 Ctrl+C "
    "(教师机开着时它也会评分)\n"
    "  import theory 文件     导入一套理论题 (题目名称 = 文件名去掉扩展名; "
    "图片相对于文件所在文件夹)\n"
    "  import filetasks 文件  导入一套 Windows 文件操作题\n"
    "  import sheettasks 文件 导入一套 Excel 操作题 (每行的两个工作簿相对于文件所在文件夹)\n"
    "  text add --type Englist|Chinese --title 标题 文件\n"
    "                         把文本文件 (UTF-8 或 GBK) 的内容增加为英文或中文打字文本\n"
    "  export scores --exam 考试名称 --grade 级别 [--class 班别] 文件\n"
    "                         把一次考试一个年级 (或其中一个班) 的成绩写入 .xlsx 文件, "
    "与教师机\"导出成绩\"相同;\n"
    "                         不给 --class 为全年级\n"
    "  analyze --set 理论试题 --grade 级别 --class 班别\n"
    "                         与教师机\"试题分析\"相同的统计: 标题行之后每题一行, 用制表符分隔:\n"
    "                         qid, ntype, 正确数, 总数, 正确率 (整数百分比), 区分度 (两位小数)\n"
    "\n"
    "不连接数据库, 显示判卷程序从表格文件读到的内容 (第 1 个工作表):\n"
    "  sheet show 文件            每行一行, 单元格之间用制表符分隔\n"
    "  sheet show --formats 文件  A1:O15 每个单元格一行 (按列: A1..A15, B1..): 字号, 字体, 粗体,\n"
    "                             斜体, 下划线, 颜色, 边框, 水平/垂直对齐, 公式\n"
    "  sheet show --charts 文件   图表个数, 然后每个图表一行: 类型和标题\n"
    "  sheet compare --kind 格式|内容|图表 标准答案 学生文件\n"
    "                             输出 pass 或 fail 和第一个不同之处\n"
    "  --help                 显示本说明\n"
    "  --version              显示版本\n"
    "\n"
    "退出码: 0 成功, 1 数据库错误, 2 用法错误, 3 拒绝覆盖已有数据, 4 文件无法读取或内容有误,\n"
    "        5 设置文件, 其中的 classroom 或数据库中本机房的 classroom 行不存在,\n"
    "        6 要导出, 分析或查看的数据不存在\n";

// What the cmd functions share during one run. The streams are references to those of the caller,
// which must outlive the Context; the settings are held by value.
struct Context
{
    QTextStream& out;
    QTextStream& err;
    core::Settings settings;
};

// Returns Ok, which is 0, on success, so callers can write "if (int rc = connect(...)) return rc;"
// and go on only with an open connection. init and demo pass CreateFile, the other callers
// Existing. The driver's message goes through hidePassword, as it may quote the connection string.
int connect(Context& c, core::db::OpenMode mode)
{
    const core::db::OpenResult r = core::db::open(c.settings, mode);
    if (r.ok)
        return Ok;
    c.err << s("无法连接数据库 (") << core::backendName(c.settings.backend()) << s("): ")
          << hidePassword(r.error, c.settings) << '\n';
    return DatabaseError;
}

// Creates the tables; with `force` drops those of an earlier schema first.
int createSchema(Context& c, bool force)
{
    const QStringList present = core::schema::presentTables();
    // A single table of the schema is enough to refuse, so a half-built database is not
    // overwritten either unless --force is given.
    if (!present.isEmpty() && !force) {
        c.err << s("数据库中已有考试表 (") << present.join(QStringLiteral(", "))
              << s("), 未做任何改动; 要删除后重建请加 --force\n");
        return Refused;
    }
    // This also runs when no table is present, so drop has to cope with an empty database.
    core::schema::drop();
    core::schema::create();
    c.out << s("已建立考试数据库的表\n");
    return Ok;
}

int cmdInit(Context& c, const QStringList& args)
{
    // The word counts at any position after the command.
    const bool force = args.contains(QStringLiteral("--force"));
    if (int rc = connect(c, core::db::OpenMode::CreateFile))
        return rc;
    return createSchema(c, force);
}

// The network text of `classroom add --network` or `classroom network`, checked before
// anything is stored.
bool networkTextOk(Context& c, const QString& networks)
{
    // The result is tested for having parsed at all, not for how many networks it holds. The empty
    // text has to pass: list and a plain add reach this test with no network given.
    if (core::parseNetworks(networks))
        return true;
    c.err << admin::othersettings::badNetworkText()
          << s("; 多个网络用逗号隔开, 空为不限 (未做任何改动): ") << networks << '\n';
    return false;
}

// Handles add, network and list. The arguments are checked completely before connecting, so a
// mistyped command gives Usage even when the server is down, and nothing has been changed by then.
int cmdClassroom(Context& c, const QStringList& args)
{
    // value gives an empty string for an index past the end, so a missing word falls into the
    // tests below and needs no check of the size.
    const QString sub = args.value(0);
    if (sub != u"add" && sub != u"list" && sub != u"network") {
        c.err << s("classroom 需要子命令 add 名称 [--network 网络], list 或 network 名称 网络\n");
        return Usage;
    }
    const QString key = args.value(1);
    if (sub != u"list" && key.trimmed().isEmpty()) {
        c.err << s("classroom ") << sub << s(" 需要机房名称\n");
        return Usage;
    }
    QString network;
    // Two words (add and the name) leave the network empty; beyond that exactly four are accepted.
    // "add A1 --network" has three and is refused, so a forgotten network does not quietly create
    // a lab without a limit.
    if (sub == u"add" && args.size() > 2) {
        if (args.size() != 4 || args.at(2) != u"--network") {
            c.err << s("用法: examdb classroom add 名称 [--network 网络]\n");
            return Usage;
        }
        network = args.at(3);
    }
    if (sub == u"network") {
        // The network must be given even when it is empty: "" lifts the limit on purpose, while
        // leaving the word out is an error and changes nothing.
        if (args.size() != 3) {
            c.err << s(
                "用法: examdb classroom network 名称 网络 (例如 192.168.3.0/24; \"\" 为不限)\n");
            return Usage;
        }
        network = args.at(2);
    }
    if (!networkTextOk(c, network))
        return Usage;
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    core::Statement find(QStringLiteral("select * from classroom\nwhere classroom=:classroom"));
    if (sub == u"list") {
        core::Statement all(
            QStringLiteral("select classroom, nowExam, nowgrade, nowClass, testdisk, network "
                           "from classroom order by classroom"));
        for (const core::Record& r : all.select()) {
            c.out << r.text(QStringLiteral("classroom")) << '\t'
                  << r.text(QStringLiteral("testdisk")) << '\t' << r.text(QStringLiteral("nowExam"))
                  << '\t' << r.text(QStringLiteral("nowgrade")) << '\t'
                  << r.text(QStringLiteral("nowClass")) << '\t' << r.text(QStringLiteral("network"))
                  << '\n';
        }
        return Ok;
    }
    // One lookup serves both remaining subcommands with opposite meaning: network needs the row to
    // exist, add needs it not to.
    const bool exists = !find.select({{QStringLiteral("classroom"), key}}).isEmpty();
    if (sub == u"network") {
        // Tested before the change, so that success is not reported for a lab that has no row.
        if (!exists) {
            c.err << s("数据库中没有机房 ") << key << s("; 先运行 examdb classroom add ") << key
                  << '\n';
            return Missing;
        }
        admin::othersettings::setNetwork(key, network);
        if (network.trimmed().isEmpty())
            c.out << s("机房 ") << key << s(" 不限学生机的网络\n");
        else
            c.out << s("机房 ") << key << s(" 的学生机网络: ") << network.trimmed() << '\n';
        return Ok;
    }
    // An existing row is left as it is; its network is changed with the network subcommand.
    if (exists) {
        c.err << s("机房 ") << key << s(" 已存在\n");
        return Refused;
    }
    core::addClassroom(key, network);
    c.out << s("已增加机房 ") << key << '\n';
    return Ok;
}

int cmdDemo(Context& c, const QStringList& args)
{
    // The name becomes the key of the demo lab. This test and the next come before connecting,
    // because with --force the old tables are dropped soon after, and a wrong command must not
    // cost any data.
    if (c.settings.classroom.isEmpty()) {
        c.err << s("设置文件的 [Server] 节没有 classroom, 示例机房需要它作为机房名称\n");
        return Usage;
    }
    // With --banks as the last word, value(index + 1) is empty. Without this test the empty name
    // would mean "no folder" further down, and the files the user asked for would be gone after
    // the run.
    if (args.contains(QStringLiteral("--banks")) &&
        args.value(args.indexOf(QStringLiteral("--banks")) + 1).isEmpty()) {
        c.err << s("--banks 需要文件夹名\n");
        return Usage;
    }
    if (int rc = connect(c, core::db::OpenMode::CreateFile))
        return rc;
    // A refusal returns here, before any demo row is added to a database that already has tables.
    if (int rc = createSchema(c, args.contains(QStringLiteral("--force"))))
        return rc;
    const qsizetype banks = args.indexOf(QStringLiteral("--banks"));
    // An empty folder name tells loadDemoLab to use a temporary folder.
    loadDemoLab(c.settings.classroom, banks >= 0 ? args.value(banks + 1) : QString());
    c.out << s("已装入示例机房 ") << c.settings.classroom << '\n';
    return Ok;
}

// Takes two routes. Question banks are passed by file name to importBank once connected; a student
// list is opened here first, so a bad workbook gives BadFile without touching the database.
int cmdImport(Context& c, const QStringList& args)
{
    const bool bank = isBankKind(args.value(0));
    if ((args.value(0) != u"students" && !bank) || args.value(1).isEmpty()) {
        c.err << s("用法: examdb import students|theory|filetasks|sheettasks 文件\n");
        return Usage;
    }
    if (bank) {
        if (int rc = connect(c, core::db::OpenMode::Existing))
            return rc;
        return importBank(args.value(0), args.value(1), c.out, c.err);
    }
    // The result is the reason why the workbook cannot be used now; an empty text means that
    // nothing stands in the way.
    if (const QString why = admin::workbookInUse(args.value(1)); !why.isEmpty()) {
        c.err << why << '\n';
        return BadFile;
    }
    const core::Workbook sheet = core::Workbook::openValues(args.value(1));
    if (!sheet.isOpen()) {
        c.err << sheet.errorString() << '\n';
        return BadFile;
    }
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    const admin::roster::ImportOutcome outcome = admin::roster::importStudents(sheet);
    // Any outcome but Imported counts as a fault in the file's content and gives BadFile, with the
    // importer's own message.
    if (outcome.kind != admin::roster::ImportOutcome::Imported) {
        c.err << outcome.message << '\n';
        return BadFile;
    }
    c.out << outcome.message << s(" (") << outcome.stored << s(" 名)\n");
    return Ok;
}

int cmdRegrade(Context& c, const QStringList& args)
{
    RegradeArgs parsed;
    QString error;
    // The parser reports through its result and the error text; parsed is used only after it has
    // returned true.
    if (!parseRegradeArgs(args, &parsed, &error)) {
        c.err << error << '\n';
        return Usage;
    }
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    return regrade(parsed, c.out, c.err);
}

int cmdGrade(Context& c, const QStringList& args)
{
    if (args.value(0) != u"sheets") {
        c.err << s("用法: examdb grade sheets [--watch]\n");
        return Usage;
    }
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    // Drops the word "sheets", so gradeSheets sees just the options such as --watch and deals with
    // them itself.
    return gradeSheets(args.mid(1), c.out, c.err);
}

int cmdText(Context& c, const QStringList& args)
{
    TextToAdd text;
    // Unlike the parsers that return a bool, this one is given err and returns an exit code, which
    // is passed on unchanged. It runs before connecting.
    if (int rc = parseTextAdd(args, &text, c.err))
        return rc;
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    return addText(text, c.out);
}

int cmdExport(Context& c, const QStringList& args)
{
    // ReportArgs is shared with cmdAnalyze; the two commands differ in the parser that fills it
    // and in the function that uses it.
    ReportArgs parsed;
    QString error;
    if (!parseExportArgs(args, &parsed, &error)) {
        c.err << error << '\n';
        return Usage;
    }
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    return exportScores(parsed, c.out, c.err);
}

int cmdStationLogin(Context& c, const QStringList& args)
{
    // The backend is known from the settings, so this refusal needs no connection.
    if (c.settings.backend() == core::Backend::SQLite) {
        c.err << s("SQLite 数据库 (单机) 只有一个登录, 没有考试机登录可收回; 未做任何改动\n");
        return Usage;
    }
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    return stationLogin(args, c.out, c.err);
}

int cmdUpgrade(Context& c)
{
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    // The mark table shows that init has run. On a database without it the command stops here
    // instead of letting upgrade build on one that was not set up.
    if (!core::schema::presentTables().contains(QStringLiteral("mark"))) {
        c.err << s("数据库中没有考试表; 先运行 examdb init\n");
        return Missing;
    }
    const core::schema::Upgraded done = core::schema::upgrade();
    if (done.tables.isEmpty())
        c.out << s("表都已存在\n");
    else
        c.out << s("新建的表: ") << done.tables.join(QStringLiteral(", ")) << '\n';
    // Prints one line for each added column and nothing when there is none; newly made tables are
    // listed separately above.
    for (const core::schema::AddedColumn& col : done.columns)
        c.out << s("%1 新增列 %2 (%3)\n").arg(col.table, col.column, col.meaning);
    // The message differs because the server-side checks on writes, made of functions and
    // triggers, are named for the server backends only.
    if (core::db::backend() == core::Backend::SQLite)
        c.out << s("已更新: 视图 stationpaper, 成绩和答案的写入记录 (scoreaudit 的触发器)\n");
    else
        c.out << s("已更新: 视图 stationpaper, 服务器对成绩和答案写入的检查 (函数和触发器), "
                   "写入记录 (scoreaudit 的触发器); 已删除以前版本的 tandrel_grant_station\n");
    return Ok;
}

int cmdAudit(Context& c, const QStringList& args)
{
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    // printAudit reads the arguments itself after the connection is open, so a failed connection
    // is reported ahead of a wrong argument.
    return printAudit(args, c.out, c.err);
}

int cmdAnalyze(Context& c, const QStringList& args)
{
    ReportArgs parsed;
    QString error;
    if (!parseAnalyzeArgs(args, &parsed, &error)) {
        c.err << error << '\n';
        return Usage;
    }
    if (int rc = connect(c, core::db::OpenMode::Existing))
        return rc;
    return analyzeSet(parsed, c.out, c.err);
}

} // namespace

int run(const QStringList& argsIn, QTextStream& out, QTextStream& err)
{
    // A copy is needed because --settings and its value are cut out of the list.
    QStringList args = argsIn;
    QString settingsPath = core::Settings::defaultPath();
    // The option may stand anywhere. From "check --settings lab.ini" the two words at index 1 are
    // removed, which leaves "check" at index 0, where the command is looked up. This must come
    // before the command is read.
    const qsizetype at = args.indexOf(QStringLiteral("--settings"));
    if (at >= 0) {
        if (at + 1 >= args.size()) {
            err << s("--settings 需要文件名\n");
            return Usage;
        }
        settingsPath = args.at(at + 1);
        args.remove(at, 2);
    }
    const QString command = args.value(0);
    // Help that was asked for goes to out with Ok; a call without a command is an error, so the
    // same text goes to err with Usage.
    if (command.isEmpty() || command == u"--help" || command == u"-h" || command == u"help") {
        (command.isEmpty() ? err : out) << s(kUsage);
        return command.isEmpty() ? Usage : Ok;
    }
    if (command == u"--version") {
        // QStringLiteral needs a string literal, so the build has to define TANDREL_VERSION with
        // its quotes.
        out << s("examdb ") << QStringLiteral(TANDREL_VERSION) << '\n';
        return Ok;
    }
    // Placed before the settings are loaded, since sheet works on files alone and must run on a
    // machine with no settings file.
    if (command == u"sheet")
        return runSheet(args.mid(1), out, err);
    Context c{out, err, core::Settings::fromFile(settingsPath)};
    // Stops here for all database commands, check included, so the code after it can rely on a
    // known backend.
    if (c.settings.backend() == core::Backend::Unknown) {
        err << s("设置文件 ") << settingsPath << s(" 中的 Driver \"") << c.settings.driver
            << s("\" 不认识; 可用 sqlite, postgres, sqlserver\n");
        return Usage;
    }
    const QStringList rest = args.mid(1);
    // Keeps this value when no branch matches, so an unknown command returns Usage.
    int rc = Usage;
    try {
        if (command == u"check")
            rc = check(settingsPath, c.settings, out, err);
        else if (command == u"init")
            rc = cmdInit(c, rest);
        else if (command == u"classroom")
            rc = cmdClassroom(c, rest);
        else if (command == u"demo")
            rc = cmdDemo(c, rest);
        else if (command == u"import")
            rc = cmdImport(c, rest);
        else if (command == u"regrade")
            rc = cmdRegrade(c, rest);
        else if (command == u"grade")
            rc = cmdGrade(c, rest);
        else if (command == u"text")
            rc = cmdText(c, rest);
        else if (command == u"export")
            rc = cmdExport(c, rest);
        else if (command == u"analyze")
            rc = cmdAnalyze(c, rest);
        else if (command == u"station-login")
            rc = cmdStationLogin(c, rest);
        else if (command == u"upgrade")
            rc = cmdUpgrade(c);
        else if (command == u"audit")
            rc = cmdAudit(c, rest);
        else
            err << s("未知命令 ") << command << s("; 用 examdb --help 查看用法\n");
    } catch (const core::Failure& f) {
        // The text may come from the driver and quote the connection string, so the password is
        // taken out here as in connect.
        err << s("数据库错误: ") << hidePassword(f.text(), c.settings) << '\n';
        rc = DatabaseError;
    }
    // The commands leave the connection open on success and on failure alike, and this one call
    // ends it. It is also reached when nothing was opened, as after an unknown command.
    core::db::close();
    return rc;
}

} // namespace examdb
