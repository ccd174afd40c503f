// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/stationlogin.h"

#include "admin/audit.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/sql.h"
#include "examdb/commands.h"

#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>

namespace examdb {

namespace {

// Relation -> privilege -> the columns it covers; "*" is the whole relation. Names in lower
// case, as the catalogues give them.
using Rights = QMap<QString, QMap<QString, QStringList>>;
const QString kWhole = QStringLiteral("*");
const QString kDatabase = s("(数据库)");

// What the station's programs need and tandrel_grant_station gives, nothing more.
Rights stationRights()
{
    Rights r;
    for (const char* t :
         {"students", "mark", "exam", "classroom", "article", "wintest", "stationpaper"})
        r[QString::fromLatin1(t)][QStringLiteral("select")] = {kWhole};
    r[QStringLiteral("sheettask")][QStringLiteral("select")] = QStringList{
        QStringLiteral("qid"),    QStringLiteral("qname"),        QStringLiteral("qtype"),
        QStringLiteral("qtitle"), QStringLiteral("testfilename"), QStringLiteral("testfilevalue"),
        QStringLiteral("score")};
    r[QStringLiteral("mark")][QStringLiteral("update")] = QStringList{
        QStringLiteral("loginip"), QStringLiteral("logindatetime"), QStringLiteral("menglist"),
        QStringLiteral("mchinese"), QStringLiteral("msystem")};
    r[QStringLiteral("exam")][QStringLiteral("update")] =
        QStringList{QStringLiteral("studentanswer"), QStringLiteral("studentanswer2"),
                    QStringLiteral("studentanswer3"), QStringLiteral("studentanswer4")};
    r[QStringLiteral("sheethandin")][QStringLiteral("insert")] =
        QStringList{QStringLiteral("token"), QStringLiteral("mid"), QStringLiteral("classroom")};
    r[QStringLiteral("sheethandin")][QStringLiteral("select")] =
        QStringList{QStringLiteral("hid"),      QStringLiteral("token"),    QStringLiteral("mid"),
                    QStringLiteral("sid"),      QStringLiteral("examname"), QStringLiteral("qname"),
                    QStringLiteral("handedat"), QStringLiteral("gradedat"), QStringLiteral("total"),
                    QStringLiteral("lines")};
    r[QStringLiteral("sheethandinfile")][QStringLiteral("insert")] = QStringList{
        QStringLiteral("token"), QStringLiteral("filename"), QStringLiteral("filevalue")};
    if (core::db::backend() == core::Backend::SqlServer) {
        // It grants INSERT only on whole tables; the hand-in's trigger sets the rest.
        r[QStringLiteral("sheethandin")][QStringLiteral("insert")] = {kWhole};
        r[QStringLiteral("sheethandinfile")][QStringLiteral("insert")] = {kWhole};
    }
    return r;
}

struct LoginState
{
    bool exists = false;
    bool superuser = false;
    bool owner = false; // owns the exam tables or is a member of their owner
    QStringList roles;  // SQL Server: fixed database roles beyond the station's
    Rights rights;
};

const char* const kPrivileges[] = {"select",   "insert",     "update", "delete",
                                   "truncate", "references", "trigger"};

LoginState postgresState(const QString& login)
{
    LoginState st;
    const core::Params p{{QStringLiteral("login"), login}};
    core::Statement who(QStringLiteral(
        "select r.rolsuper, coalesce(pg_has_role(r.oid, c.relowner, 'USAGE'), false) as owner\n"
        "from pg_roles r left join pg_class c on c.oid = to_regclass('public.mark')\n"
        "where r.rolname = :login"));
    const core::Rows found = who.select(p);
    if (found.isEmpty())
        return st;
    st.exists = true;
    st.superuser = found.first().value(QStringLiteral("rolsuper")).toBool();
    st.owner = found.first().value(QStringLiteral("owner")).toBool();

    core::Statement tables(QStringLiteral(
        "select c.relname,\n"
        "  has_table_privilege(r.oid, c.oid, 'SELECT') as p_select,\n"
        "  has_table_privilege(r.oid, c.oid, 'INSERT') as p_insert,\n"
        "  has_table_privilege(r.oid, c.oid, 'UPDATE') as p_update,\n"
        "  has_table_privilege(r.oid, c.oid, 'DELETE') as p_delete,\n"
        "  has_table_privilege(r.oid, c.oid, 'TRUNCATE') as p_truncate,\n"
        "  has_table_privilege(r.oid, c.oid, 'REFERENCES') as p_references,\n"
        "  has_table_privilege(r.oid, c.oid, 'TRIGGER') as p_trigger\n"
        "from pg_roles r cross join pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
        "where r.rolname = :login and n.nspname = 'public' and c.relkind in ('r', 'v', 'p', 'm')\n"
        "order by c.relname"));
    for (const core::Record& t : tables.select(p)) {
        const QString rel = t.text(QStringLiteral("relname")).toLower();
        st.rights[rel];
        for (const char* priv : kPrivileges)
            if (t.value(QStringLiteral("p_") + QLatin1StringView(priv)).toBool())
                st.rights[rel][QLatin1StringView(priv)] = {kWhole};
    }
    core::Statement columns(QStringLiteral(
        "select c.relname, a.attname,\n"
        "  has_column_privilege(r.oid, c.oid, a.attnum, 'SELECT') as p_select,\n"
        "  has_column_privilege(r.oid, c.oid, a.attnum, 'INSERT') as p_insert,\n"
        "  has_column_privilege(r.oid, c.oid, a.attnum, 'UPDATE') as p_update,\n"
        "  has_column_privilege(r.oid, c.oid, a.attnum, 'REFERENCES') as p_references\n"
        "from pg_roles r cross join pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
        "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped\n"
        "where r.rolname = :login and n.nspname = 'public' and c.relkind in ('r', 'v', 'p', 'm')\n"
        "order by c.relname, a.attnum"));
    for (const core::Record& col : columns.select(p)) {
        const QString rel = col.text(QStringLiteral("relname")).toLower();
        for (const char* priv : {"select", "insert", "update", "references"}) {
            QStringList& held = st.rights[rel][QLatin1StringView(priv)];
            if (col.value(QStringLiteral("p_") + QLatin1StringView(priv)).toBool() &&
                !held.contains(kWhole))
                held.append(col.text(QStringLiteral("attname")).toLower());
        }
    }
    core::Statement schema(QStringLiteral(
        "select has_schema_privilege(r.oid, 'public', 'CREATE') as in_schema,\n"
        "  has_database_privilege(r.oid, current_database(), 'CREATE') as in_database\n"
        "from pg_roles r where r.rolname = :login"));
    const core::Record where = schema.select(p).first();
    if (where.value(QStringLiteral("in_schema")).toBool())
        st.rights[kDatabase][QStringLiteral("create (public)")] = {kWhole};
    if (where.value(QStringLiteral("in_database")).toBool())
        st.rights[kDatabase][QStringLiteral("create schema")] = {kWhole};
    return st;
}

LoginState sqlServerState(const QString& login)
{
    LoginState st;
    const core::Params p{{QStringLiteral("login"), login}};
    core::Statement who(QStringLiteral(
        "select case when u.name = 'dbo' or is_rolemember('db_owner', u.name) = 1 then 1 else 0 "
        "end as owner,\n"
        "  coalesce(is_srvrolemember('sysadmin', suser_sname(u.sid)), 0) as super\n"
        "from sys.database_principals u where u.name = :login"));
    const core::Rows found = who.select(p);
    if (found.isEmpty())
        return st;
    st.exists = true;
    st.owner = found.first().text(QStringLiteral("owner")) == u"1";
    st.superuser = found.first().text(QStringLiteral("super")) == u"1";
    core::Statement roles(
        QStringLiteral("select r.name from sys.database_role_members m\n"
                       "join sys.database_principals r on r.principal_id = m.role_principal_id\n"
                       "join sys.database_principals u on u.principal_id = m.member_principal_id\n"
                       "where u.name = :login order by r.name"));
    for (const core::Record& r : roles.select(p))
        st.roles.append(r.text(QStringLiteral("name")));
    core::Statement grants(QStringLiteral(
        "select p.class, lower(o.name) as obj, lower(p.permission_name) as priv,\n"
        "  lower(c.name) as col\n"
        "from sys.database_permissions p\n"
        "join sys.database_principals u on u.principal_id = p.grantee_principal_id\n"
        "left join sys.objects o on p.class = 1 and o.object_id = p.major_id\n"
        "left join sys.columns c on p.class = 1 and c.object_id = p.major_id and c.column_id = "
        "p.minor_id\n"
        "where u.name = :login and p.state in ('G', 'W') and p.class in (0, 1)\n"
        "  and p.permission_name <> 'CONNECT'\n"
        "order by o.name, p.permission_name, c.column_id"));
    for (const core::Record& g : grants.select(p)) {
        const bool database = g.text(QStringLiteral("class")) == u"0";
        const QString rel = database ? kDatabase : g.text(QStringLiteral("obj"));
        QStringList& held = st.rights[rel][g.text(QStringLiteral("priv"))];
        const QString col = g.text(QStringLiteral("col"));
        if (col.isEmpty())
            held = {kWhole};
        else if (!held.contains(kWhole))
            held.append(col);
    }
    return st;
}

QString privilegeText(const QString& priv, const QStringList& columns)
{
    if (columns.contains(kWhole))
        return priv;
    return priv + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + u')';
}

QString rightsText(const QMap<QString, QStringList>& privileges)
{
    QStringList parts;
    for (auto it = privileges.cbegin(); it != privileges.cend(); ++it)
        if (!it.value().isEmpty())
            parts.append(privilegeText(it.key(), it.value()));
    return parts.isEmpty() ? s("(无)") : parts.join(QStringLiteral("; "));
}

// What `held` has beyond `allowed`, as "relation: privilege (columns)" texts.
QStringList beyond(const Rights& held, const Rights& allowed)
{
    QStringList out;
    for (auto rel = held.cbegin(); rel != held.cend(); ++rel) {
        for (auto priv = rel.value().cbegin(); priv != rel.value().cend(); ++priv) {
            if (priv.value().isEmpty())
                continue;
            const QStringList ok = allowed.value(rel.key()).value(priv.key());
            if (ok.contains(kWhole))
                continue;
            QStringList extra;
            if (priv.value().contains(kWhole))
                extra = {kWhole};
            else
                for (const QString& c : priv.value())
                    if (!ok.contains(c))
                        extra.append(c);
            if (!extra.isEmpty())
                out.append(rel.key() + QStringLiteral(": ") + privilegeText(priv.key(), extra));
        }
    }
    return out;
}

LoginState loginState(const QString& login)
{
    return core::db::backend() == core::Backend::SqlServer ? sqlServerState(login)
                                                           : postgresState(login);
}

// The relations in the order of the schema, then any others the catalogue lists.
QStringList relationOrder(const Rights& rights)
{
    QStringList order;
    for (const QString& t : core::schema::tableNames())
        order.append(t.toLower());
    order.insert(order.indexOf(QStringLiteral("questions")), QStringLiteral("stationpaper"));
    for (auto it = rights.cbegin(); it != rights.cend(); ++it)
        if (!order.contains(it.key()) && it.key() != kDatabase)
            order.append(it.key());
    order.append(kDatabase);
    return order;
}

// Prints the login's rights and what is wrong with them; returns whether they are exactly
// the station's.
bool printRights(const QString& login, const LoginState& st, QTextStream& out)
{
    out << s("登录 %1 的权限 (按服务器的目录):\n").arg(login);
    for (const QString& rel : relationOrder(st.rights)) {
        if (!st.rights.contains(rel) && rel == kDatabase)
            continue;
        out << rel << '\t' << rightsText(st.rights.value(rel)) << '\n';
    }
    if (!st.roles.isEmpty())
        out << s("(角色)\t") << st.roles.join(QStringLiteral(", ")) << '\n';
    if (st.superuser)
        out << s("警告: %1 是超级用户, 能读写一切, 包括标准答案; 学生机绝不能用这个登录\n")
                   .arg(login);
    if (st.owner) {
        out << s("警告: %1 拥有考试表 (是表的所有者或其成员), 有教师机的全部权限, 能读标准答案, "
                 "改任何成绩; 学生机绝不能用这个登录\n")
                   .arg(login);
        return false;
    }
    const Rights station = stationRights();
    QStringList extra = beyond(st.rights, station);
    for (const QString& role : st.roles)
        extra.append(s("角色 ") + role);
    const QStringList missing = beyond(station, st.rights);
    if (!extra.isEmpty())
        out << s("警告: %1 有考试机以外的权限: %2; 运行 examdb station-login grant %1 收回\n")
                   .arg(login, extra.join(QStringLiteral(", ")));
    if (!missing.isEmpty())
        out << s("注意: %1 缺少考试机需要的权限: %2; 运行 examdb station-login grant %1\n")
                   .arg(login, missing.join(QStringLiteral(", ")));
    if (extra.isEmpty() && missing.isEmpty() && !st.superuser)
        out << s("%1 的权限正是考试机的权限\n").arg(login);
    return extra.isEmpty() && missing.isEmpty() && !st.superuser;
}

int noSuchLogin(const QString& login, QTextStream& err)
{
    if (core::db::backend() == core::Backend::SqlServer)
        err << s("数据库中没有用户 %1; 先在 SQL Server 上用 CREATE LOGIN 和 CREATE USER "
                 "建立它\n")
                   .arg(login);
    else
        err << s("服务器上没有登录 %1; 先在数据库服务器上用 createuser --pwprompt %1 "
                 "建立它\n")
                   .arg(login);
    return Missing;
}

bool tablesPresent(QTextStream& err)
{
    if (core::schema::presentTables().contains(QStringLiteral("mark")))
        return true;
    err << s("数据库中没有考试表; 先运行 examdb init\n");
    return false;
}

// Runs the trust script without the server's notice of every object that already exists.
void upgradeQuietly()
{
    if (core::db::backend() == core::Backend::Postgres)
        core::runScript(QStringLiteral("set client_min_messages to warning"));
    core::schema::upgrade();
}

} // namespace

LoginKind connectedLoginKind()
{
    switch (core::db::backend()) {
    case core::Backend::Postgres: {
        core::Statement who(QStringLiteral(
            "select r.rolsuper or coalesce(pg_has_role(r.oid, c.relowner, 'USAGE'), false) as "
            "owner\n"
            "from pg_roles r left join pg_class c on c.oid = to_regclass('public.mark')\n"
            "where r.rolname = current_user"));
        const core::Rows rows = who.select();
        return !rows.isEmpty() && rows.first().value(QStringLiteral("owner")).toBool()
                   ? LoginKind::Owner
                   : LoginKind::Station;
    }
    case core::Backend::SqlServer: {
        core::Statement who(QStringLiteral(
            "select case when is_member('db_owner') = 1 or is_srvrolemember('sysadmin') = 1 "
            "then 1 else 0 end as owner"));
        return who.select().first().text(QStringLiteral("owner")) == u"1" ? LoginKind::Owner
                                                                          : LoginKind::Station;
    }
    default:
        return LoginKind::Single;
    }
}

QStringList missingStationRights()
{
    core::Statement who(core::db::backend() == core::Backend::SqlServer
                            ? QStringLiteral("select user_name() as login")
                            : QStringLiteral("select current_user as login"));
    const LoginState st = loginState(who.select().first().text(QStringLiteral("login")));
    return beyond(stationRights(), st.rights);
}

int stationLogin(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString sub = args.value(0);
    const QString login = args.value(1);
    if ((sub != u"grant" && sub != u"check") || login.isEmpty() || args.size() != 2) {
        err << s("用法: examdb station-login grant|check 登录名\n");
        return Usage;
    }
    if (!tablesPresent(err))
        return Missing;
    if (sub == u"check") {
        const LoginState st = loginState(login);
        if (!st.exists)
            return noSuchLogin(login, err);
        printRights(login, st, out);
        return Ok;
    }

    // Earlier versions lack the objects the rights are about.
    upgradeQuietly();
    const LoginState before = loginState(login);
    if (!before.exists)
        return noSuchLogin(login, err);
    if (before.owner || before.superuser) {
        // Taking back its rights would take the console's own rights away.
        err << s("%1 是表的所有者或超级用户 (教师机的登录), 不能作为考试机登录; 为学生机另建一个"
                 "登录 (createuser --pwprompt 名称) 再运行本命令; 未做任何改动\n")
                   .arg(login);
        return Refused;
    }
    if (core::db::backend() == core::Backend::SqlServer) {
        core::Statement grant(QStringLiteral("exec tandrel_grant_station @login = :login"));
        grant.exec({{QStringLiteral("login"), login}});
    } else {
        core::Statement grant(QStringLiteral("select tandrel_grant_station(:login)"));
        grant.select({{QStringLiteral("login"), login}});
    }
    out << s("已给登录 %1 考试机的权限 (先收回了它原有的权限)\n").arg(login);
    return printRights(login, loginState(login), out) ? Ok : Refused;
}

int upgradeSchema(QTextStream& out, QTextStream& err)
{
    const QStringList before = core::schema::presentTables();
    if (!before.contains(QStringLiteral("mark"))) {
        err << s("数据库中没有考试表; 先运行 examdb init\n");
        return Missing;
    }
    const auto hasLoginAddr = [] {
        return core::db::connection()
            .record(QStringLiteral("mark"))
            .contains(QStringLiteral("loginAddr"));
    };
    const bool hadAddr = hasLoginAddr();
    upgradeQuietly();
    QStringList added;
    for (const QString& t : core::schema::presentTables())
        if (!before.contains(t))
            added.append(t);
    if (added.isEmpty())
        out << s("表都已存在\n");
    else
        out << s("新建的表: ") << added.join(QStringLiteral(", ")) << '\n';
    if (core::db::backend() != core::Backend::SQLite && !hadAddr && hasLoginAddr())
        out << s("mark 新增列 loginAddr (登录计算机的地址, 由服务器记下)\n");
    if (core::db::backend() == core::Backend::SQLite)
        out << s("已更新: 视图 stationpaper, 成绩和答案的写入记录 (scoreaudit 的触发器)\n");
    else
        out << s("已更新: 视图 stationpaper, 服务器对考试机写入的检查 (函数和触发器), 写入记录 "
                 "(scoreaudit 的触发器), 函数 tandrel_grant_station\n");
    return Ok;
}

int printAudit(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString usage = s("用法: examdb audit --exam 考试名称 [--student 学号 [--grade 级别 "
                            "--class 班别]]");
    QMap<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& a = args.at(i);
        if (!QStringList{QStringLiteral("--exam"), QStringLiteral("--student"),
                         QStringLiteral("--grade"), QStringLiteral("--class")}
                 .contains(a) ||
            i + 1 >= args.size()) {
            err << usage << '\n';
            return Usage;
        }
        values.insert(a, args.at(i + 1));
    }
    const QString exam = values.value(QStringLiteral("--exam"));
    int number = 0;
    const bool byStudent = values.contains(QStringLiteral("--student"));
    if (exam.isEmpty() ||
        (byStudent &&
         !core::parseWholeNumber(values.value(QStringLiteral("--student")), &number)) ||
        (!byStudent && (values.contains(QStringLiteral("--grade")) ||
                        values.contains(QStringLiteral("--class"))))) {
        err << usage << '\n';
        return Usage;
    }
    int sid = 0;
    if (byStudent) {
        const QList<admin::audit::Student> found =
            admin::audit::studentsNumbered(exam, number, values.value(QStringLiteral("--grade")),
                                           values.value(QStringLiteral("--class")));
        if (found.isEmpty()) {
            err << s("考试 %1 没有学号为 %2 的学生\n").arg(exam).arg(number);
            return NoData;
        }
        if (found.size() > 1) {
            // A number is unique only within a class: never mix two students' records.
            err << s("考试 %1 有 %2 名学号为 %3 的学生, 用 --grade 和 --class 指明是哪一名:\n")
                       .arg(exam)
                       .arg(found.size())
                       .arg(number);
            for (const admin::audit::Student& st : found)
                err << st.grade << '\t' << st.cls << '\t' << st.no << '\t' << st.name << '\n';
            return Usage;
        }
        sid = found.first().sid;
    }
    const QList<admin::audit::Entry> rows = admin::audit::entries(exam, sid);
    if (rows.isEmpty()) {
        err << s("没有记录\n");
        return NoData;
    }
    out << "time\tclient\tlogin\tprogram\ttable\tstudent\tcolumn\told\tnew\n";
    for (const admin::audit::Entry& e : rows)
        out << e.at << '\t' << e.clientAddr << '\t' << e.login << '\t' << e.app << '\t' << e.table
            << '\t' << (e.student.isEmpty() ? QString::number(e.sid) : e.student) << '\t'
            << e.column << '\t' << e.oldValue << '\t' << e.newValue << '\n';
    return Ok;
}

} // namespace examdb
