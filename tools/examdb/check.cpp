// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/check.h"

#include "core/classroom.h"
#include "core/database.h"
#include "core/platform.h"
#include "core/schema.h"
#include "core/sql.h"
#include "core/text.h"
#include "examdb/commands.h"
#include "examdb/stationlogin.h"

#include <QFileInfo>

namespace examdb {

namespace {

// Reports whether a machine can reach and use the exam database, and stops at the first thing that
// would keep it from working. check tests the settings file, prints its settings, has
// checkDatabase open the connection, then reports the login and the lab's classroom row. Findings
// go to out, the reason for stopping goes to err, and the exit code tells which kind it was. The
// last two steps use the open connection, so checkDatabase must come before them. Blank values are
// printed as a visible word through orNone, so that a missing setting does not look like a cut-off
// line.
QString orNone(const QString& value, const QString& none = core::s("(空)"))
{
    return value.isEmpty() ? none : value;
}

} // namespace

// The parameter s hides the text helper of the same name that commands.h brings into examdb, so
// the calls here have to be written core::s.
void printSettings(const QString& path, const core::Settings& s, QTextStream& out)
{
    out << core::s("设置文件: ") << path << '\n';
    out << core::s("数据库类型: ") << core::backendName(s.backend()) << '\n';
    // For SQLite just the file is printed; server, port, user and timeouts matter to the backends
    // reached over a connection.
    if (s.backend() == core::Backend::SQLite) {
        out << core::s("数据库文件: ") << orNone(s.database) << '\n';
    } else {
        out << core::s("服务器: ") << orNone(s.dataServer, core::s("(空: 本机)")) << '\n';
        out << core::s("端口: ") << orNone(s.port, core::s("(默认)")) << '\n';
        out << core::s("数据库: ") << orNone(s.database) << '\n';
        out << core::s("用户: ") << orNone(s.user) << '\n';
        // Tells whether a password is set and not what it is, since this output may be shown to
        // others.
        out << core::s("密码: ") << (s.password.isEmpty() ? core::s("(空)") : core::s("已设置"))
            << '\n';
        if (s.backend() == core::Backend::SqlServer)
            out << core::s("ODBC 驱动: ") << orNone(s.odbcDriver) << '\n';
        const core::Timeouts& t = s.timeouts;
        out << core::s("超时: 连接 %1 秒, 服务器 %2 毫秒无应答即断开")
                   .arg(t.connectSeconds)
                   .arg(t.unacknowledgedMs)
            << '\n';
        if (s.backend() == core::Backend::Postgres)
            out << core::s("空闲连接探测: %1 秒后, 每 %2 秒, 最多 %3 次")
                       .arg(t.keepAliveIdleSeconds)
                       .arg(t.keepAliveIntervalSeconds)
                       .arg(t.keepAliveCount)
                << '\n';
    }
}

namespace {

// Resolves the drive to a folder through the settings. Without a folder the drive text stands
// alone. A path that is a plain file counts as not existing, because isDir is what decides, and
// writable means writable for the user running the check.
QString driveLine(const core::Settings& s, const QString& drive)
{
    const QString folder = core::platform::driveFolder(s, drive);
    if (folder.isEmpty())
        return orNone(drive);
    const QFileInfo info(folder);
    QString state = core::s("不存在");
    if (info.isDir())
        state = info.isWritable() ? core::s("存在, 本用户可写") : core::s("存在, 本用户不可写");
    return drive + core::s(" = ") + folder + core::s(" (") + state + u')';
}

QString components(const core::Record& room)
{
    // Each flag is a column holding the text T; any other value, an empty one included, leaves
    // that part out. With T in Englist and LiLun the result is "英文打字 理论".
    const std::pair<const char*, const char*> flags[] = {{"Englist", "英文打字"},
                                                         {"Chinese", "中文打字"},
                                                         {"LiLun", "理论"},
                                                         {"Windows", "Windows 操作"},
                                                         {"Excel", "Excel 操作"}};
    QStringList on;
    for (const auto& [column, name] : flags)
        if (room.text(QString::fromLatin1(column)) == u"T")
            on.append(s(name));
    return on.isEmpty() ? core::s("(无)") : on.join(u' ');
}

// Which login the machine uses, and a warning where it cannot work or a student could read
// the owner's password (on standard output: the check goes on).
// The teacher's settings file says Role=teacher; a station's (Role=station) names the exam
// service and holds no database login at all.
void printLogin(const QString& settingsPath, const core::Settings& s, QTextStream& out)
{
    // No settings are passed here: the answer concerns the open connection, so printLogin may run
    // only after checkDatabase has returned Ok.
    const LoginKind kind = connectedLoginKind();
    if (kind == LoginKind::Single) {
        out << core::s("登录: 单机数据库 (SQLite), 只有一个登录\n");
        return;
    }
    const QString role =
        core::IniFile::load(settingsPath).value(QStringLiteral("Server"), QStringLiteral("Role"));
    // Case is ignored, so Role=Station in a file edited by hand counts as well.
    const bool station = role.compare(QStringLiteral("station"), Qt::CaseInsensitive) == 0;
    if (kind == LoginKind::Other) {
        out << core::s("警告: 登录 ") << s.user
            << core::s(" 不是表的所有者. 教师机, examdb 和考试服务 examd 都要用表所有者的登录; "
                       "以前版本的考试机登录已不再使用 (examdb station-login revoke ")
            << s.user << core::s(" 收回它的权限)\n");
        return;
    }
    out << core::s("登录: ") << s.user << core::s(" 是表的所有者 (教师机, examdb, examd)\n");
    if (station)
        out << core::s("警告: 这是学生机的设置文件 (Role=station), 却写有表所有者的登录 ") << s.user
            << core::s("; 学生能读到这个文件里的密码, 从而读标准答案, 改任何成绩. 学生机只连接"
                       "考试服务: 删去 Driver, User 和 Password, 改写 Service=服务器:端口\n");
}

} // namespace

QString hidePassword(QString text, const core::Settings& settings)
{
    const QString& password = settings.password;
    // An empty search text matches between all characters, so replace would fill the message with
    // stars.
    if (password.isEmpty())
        return text;
    // A connection string can carry the value in braces with each } doubled. That longer form goes
    // first: with the password ab}, replacing the plain form first would turn ab}} into ***} and
    // leave a trace of it.
    QString braced = password;
    braced.replace(u'}', QStringLiteral("}}"));
    text.replace(braced, QStringLiteral("***"));
    text.replace(password, QStringLiteral("***"));
    return text;
}

int checkDatabase(const core::Settings& s, QTextStream& out, QTextStream& err)
{
    const core::db::OpenResult opened = core::db::open(s, core::db::OpenMode::Existing);
    if (!opened.ok) {
        err << core::s("无法连接数据库 (") << core::backendName(s.backend()) << core::s("): ")
            << hidePassword(opened.error, s) << '\n';
        return DatabaseError;
    }
    out << core::s("已连接数据库\n");
    // With several servers listed, the one that accepts writes: after a failover, the new one.
    if (s.backend() == core::Backend::Postgres)
        out << core::s("所在服务器: ") << core::db::connectedServer() << '\n';
    // A connection that opens says nothing about the schema. The classroom table is taken as the
    // sign that init has run; without this test the select in check would end as a database error
    // instead of this advice.
    if (!core::schema::presentTables().contains(QStringLiteral("classroom"))) {
        err << core::s("数据库中没有考试表; 在教师机上运行 examdb init 建立\n");
        return Missing;
    }
    return Ok;
}

int check(const QString& settingsPath, const core::Settings& s, QTextStream& out, QTextStream& err)
{
    // Unreadable, the file would read as empty and the connection fail for reasons it
    // does not show; a lab account outside group tandrel meets exactly this.
    const QFileInfo file(settingsPath);
    if (!file.isFile()) {
        err << core::s("设置文件 ") << settingsPath << core::s(" 不存在\n");
        return Missing;
    }
    if (!file.isReadable()) {
        err << core::s("本用户不能读设置文件 ") << settingsPath
            << core::s("; 把运行考试程序的用户加入 tandrel 组 (adduser 用户名 tandrel), "
                       "重新登录后生效\n");
        return Missing;
    }
    printSettings(settingsPath, s, out);
    out << core::s("机房: ") << orNone(s.classroom) << '\n';
    // The name is the key of the row looked up below, so without it the check ends before
    // connecting.
    if (s.classroom.isEmpty()) {
        err << core::s("设置文件的 [Server] 节没有 classroom (本机房的名称)\n");
        return Missing;
    }

    if (const int rc = checkDatabase(s, out, err); rc != Ok)
        return rc;
    printLogin(settingsPath, s, out);
    core::Statement find(core::classroomSql());
    const core::Rows rows = find.select({{QStringLiteral("classroom"), s.classroom}});
    if (rows.isEmpty()) {
        err << core::s("数据库中没有机房 ") << s.classroom
            << core::s(" (classroom 行); 在教师机上运行 examdb classroom add ") << s.classroom
            << core::s(" 增加, 或改正设置文件的 classroom\n");
        return Missing;
    }
    const core::Record& room = rows.first();
    out << core::s("机房行: ") << room.text(QStringLiteral("classroom")) << '\n';
    out << core::s("考试盘: ") << driveLine(s, room.text(QStringLiteral("testdisk"))) << '\n';
    out << core::s("考试名称: ") << orNone(room.text(QStringLiteral("nowExam"))) << '\n';
    out << core::s("考试项目: ") << components(room) << '\n';
    // An empty nowgrade means that login is not open; nowClass is printed only together with a
    // grade.
    const QString grade = room.text(QStringLiteral("nowgrade"));
    if (grade.isEmpty())
        out << core::s("考试状态: 未允许登录\n");
    else
        out << core::s("考试状态: 已允许登录, ") << grade << ' '
            << room.text(QStringLiteral("nowClass")) << '\n';
    return Ok;
}

} // namespace examdb
