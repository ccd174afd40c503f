// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/stationlogin.h"

#include "admin/audit.h"
#include "admin/testrecords.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/sql.h"
#include "examdb/commands.h"

#include <QMap>

namespace examdb {

namespace {

// Takes a login's rights in the exam database back, tells what kind of login the connection uses,
// and prints the audit trail of an exam. stationLogin checks the arguments and the tables, then
// hands over to the PostgreSQL or the SQL Server function. Both look the login up first and use
// the two message helpers here to stop before anything is revoked. printAudit stands apart: it
// turns a student number into one sid, then prints the audit entries and after them the test
// records.
int noSuchLogin(const QString& login, QTextStream& err)
{
    err << s("数据库中没有登录 %1; 没有可收回的权限, 未做任何改动\n").arg(login);
    return Missing;
}

// Must be called before the first revoke, since its text says that nothing was changed.
int refuseTheOwner(const QString& login, QTextStream& err)
{
    err << s("%1 是表的所有者或超级用户 (教师机, examdb 和 examd 用的登录); 收回它的权限会让它们"
             "无法工作. 未做任何改动\n")
               .arg(login);
    return Refused;
}

// Works in three steps: look the login up, revoke its direct grants in one transaction, then ask
// the server which tables it can still reach. Ok is returned only if that last query finds none.
int revokeOnPostgres(const QString& login, QTextStream& out, QTextStream& err)
{
    const core::Params p{{QStringLiteral("login"), login}};
    // The server quotes the names: the login's name never becomes SQL as it was typed.
    core::Statement who(QStringLiteral(
        "select r.rolsuper or coalesce(pg_has_role(r.oid, c.relowner, 'USAGE'), false) as owner,\n"
        "  quote_ident(r.rolname) as login, quote_ident(current_database()) as db\n"
        "from pg_roles r left join pg_class c on c.oid = to_regclass('public.mark')\n"
        "where r.rolname = :login"));
    // The left join keeps the role's row even when the mark table is not found; the owner test is
    // then null, which coalesce turns into false, and rolsuper alone decides. A login that
    // inherits the rights of the table owner's role counts as an owner too.
    const core::Rows found = who.select(p);
    if (found.isEmpty())
        return noSuchLogin(login, err);
    const core::Record& r = found.first();
    if (r.value(QStringLiteral("owner")).toBool())
        return refuseTheOwner(login, err);
    // The quoted form from the server, for use inside SQL: a login pc-1 comes back as "pc-1" with
    // its double quotes. Messages and query parameters keep the plain login.
    const QString name = r.text(QStringLiteral("login"));
    {
        core::Transaction tx;
        // Both names go in through one arg call, which replaces in a single pass, so a %2 inside a
        // login name is not mistaken for the database's place.
        core::runScript(QStringLiteral("revoke all on all tables in schema public from %1;\n"
                                       "revoke all on all sequences in schema public from %1;\n"
                                       "revoke all on all functions in schema public from %1;\n"
                                       "revoke all on schema public from %1;\n"
                                       "revoke all on database %2 from %1;\n")
                            .arg(name, r.text(QStringLiteral("db"))));
        tx.commit();
    }
    // What it may still do through a role it belongs to.
    core::Statement left(QStringLiteral(
        "select c.relname from pg_roles r cross join pg_class c\n"
        "join pg_namespace n on n.oid = c.relnamespace\n"
        "where r.rolname = :login and n.nspname = 'public' and c.relkind in ('r', 'v', 'p', 'm')\n"
        "  and (has_table_privilege(r.oid, c.oid, 'SELECT') or has_table_privilege(r.oid, c.oid, "
        "'INSERT')\n"
        "       or has_table_privilege(r.oid, c.oid, 'UPDATE') or has_table_privilege(r.oid, "
        "c.oid, 'DELETE')\n"
        "       or has_any_column_privilege(r.oid, c.oid, 'SELECT') or "
        "has_any_column_privilege(r.oid, c.oid, 'UPDATE')\n"
        "       or has_any_column_privilege(r.oid, c.oid, 'INSERT'))\n"
        "order by c.relname"));
    // Column rights are asked for beside table rights, because a grant on a single column does not
    // show up in has_table_privilege.
    QStringList tables;
    for (const core::Record& t : left.select(p))
        tables.append(t.text(0));
    // Here Refused comes after the commit: the direct grants are already gone, and only what the
    // login gets by other ways is left.
    if (!tables.isEmpty()) {
        err << s("已收回直接给 %1 的权限, 但它通过所属的角色仍能读写: %2; 在服务器上用 \\du %1 "
                 "查看它属于哪些角色\n")
                   .arg(login, tables.join(QStringLiteral(", ")));
        return Refused;
    }
    out << s("已收回登录 %1 在考试数据库中的全部权限. 学生机不再用数据库登录; 它若没有别的用处, "
             "在服务器上删除它: dropuser %1\n")
               .arg(login);
    return Ok;
}

// Has the server build the revoke statements from its own catalog, so they name just the rights
// that exist. They cover objects and columns, then schemas, then the database, and last the role
// memberships.
int revokeOnSqlServer(const QString& login, QTextStream& out, QTextStream& err)
{
    const core::Params p{{QStringLiteral("login"), login}};
    core::Statement who(QStringLiteral(
        "select case when u.name = 'dbo' or is_rolemember('db_owner', u.name) = 1\n"
        "  or coalesce(is_srvrolemember('sysadmin', suser_sname(u.sid)), 0) = 1 then 1 else 0 "
        "end as owner\n"
        "from sys.database_principals u where u.name = :login"));
    const core::Rows found = who.select(p);
    if (found.isEmpty())
        return noSuchLogin(login, err);
    // This query yields 1 or 0, compared as text, where the PostgreSQL one yields a boolean.
    if (found.first().text(QStringLiteral("owner")) == u"1")
        return refuseTheOwner(login, err);
    // Every right the user holds in this database, granted or denied, and every role it is a
    // member of; names pasted into the statements go through quotename.
    core::Statement revoke(QStringLiteral(
        "declare @login sysname = :login;\n"
        "declare @who nvarchar(300) = quotename(@login);\n"
        "declare @sql nvarchar(max) = N'';\n"
        "select @sql = @sql + N'revoke ' + p.permission_name\n"
        "    + case when p.minor_id > 0 then N' (' + quotename(c.name) + N')' else N'' end\n"
        "    + N' on ' + quotename(schema_name(o.schema_id)) + N'.' + quotename(o.name)\n"
        "    + N' from ' + @who + case when p.state = 'W' then N' cascade; ' else N'; ' end\n"
        "from sys.database_permissions p\n"
        "join sys.database_principals u on u.principal_id = p.grantee_principal_id\n"
        "join sys.objects o on o.object_id = p.major_id\n"
        "left join sys.columns c on c.object_id = p.major_id and c.column_id = p.minor_id\n"
        "where u.name = @login and p.class = 1;\n"
        "select @sql = @sql + N'revoke ' + p.permission_name + N' on schema::'\n"
        "    + quotename(schema_name(p.major_id)) + N' from ' + @who\n"
        "    + case when p.state = 'W' then N' cascade; ' else N'; ' end\n"
        "from sys.database_permissions p\n"
        "join sys.database_principals u on u.principal_id = p.grantee_principal_id\n"
        "where u.name = @login and p.class = 3;\n"
        "select @sql = @sql + N'revoke ' + p.permission_name + N' from ' + @who\n"
        "    + case when p.state = 'W' then N' cascade; ' else N'; ' end\n"
        "from sys.database_permissions p\n"
        "join sys.database_principals u on u.principal_id = p.grantee_principal_id\n"
        "where u.name = @login and p.class = 0 and p.permission_name <> 'CONNECT';\n"
        "select @sql = @sql + N'alter role ' + quotename(r.name) + N' drop member ' + @who + N'; "
        "'\n"
        "from sys.database_role_members m\n"
        "join sys.database_principals r on r.principal_id = m.role_principal_id\n"
        "join sys.database_principals u on u.principal_id = m.member_principal_id\n"
        "where u.name = @login;\n"
        "exec sp_executesql @sql;"));
    // Each select adds its statements to @sql, which runs once at the end. A SELECT right on
    // column a of dbo.mark held by pc1 adds `revoke SELECT ([a]) on [dbo].[mark] from [pc1];`.
    // State W is a right held with grant option, which the server will not revoke without cascade.
    // CONNECT is left out, so the user can still open the database until it is dropped.
    revoke.exec(p);
    out << s("已收回用户 %1 在考试数据库中的全部权限和角色. 学生机不再用数据库登录; 它若没有"
             "别的用处, 在 SQL Server 上删除它 (DROP USER, DROP LOGIN)\n")
               .arg(login);
    return Ok;
}

} // namespace

// Applies the same owner tests as the revoke functions, but to the login of the open connection.
// For a backend other than the two servers it returns Single without a query.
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
        // The row check comes first so that first() is not called on an empty result; no row
        // counts as Other.
        return !rows.isEmpty() && rows.first().value(QStringLiteral("owner")).toBool()
                   ? LoginKind::Owner
                   : LoginKind::Other;
    }
    case core::Backend::SqlServer: {
        core::Statement who(QStringLiteral(
            "select case when is_member('db_owner') = 1 or is_srvrolemember('sysadmin') = 1 "
            "then 1 else 0 end as owner"));
        // The query has no from clause, so it gives exactly one row and first() has something to
        // return.
        return who.select().first().text(QStringLiteral("owner")) == u"1" ? LoginKind::Owner
                                                                          : LoginKind::Other;
    }
    default:
        return LoginKind::Single;
    }
}

int stationLogin(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString sub = args.value(0);
    const QString login = args.value(1);
    // Tested before the general usage check, so these two words get their own explanation however
    // many arguments follow.
    if (sub == u"grant" || sub == u"check") {
        err << s("学生机不再有数据库登录 (它们只连接考试服务 examd), 没有考试机登录可给或可查; "
                 "station-login 只剩 revoke 登录名: 收回以前版本给它的权限\n");
        return Usage;
    }
    if (sub != u"revoke" || login.isEmpty() || args.size() != 2) {
        err << s("用法: examdb station-login revoke 登录名\n");
        return Usage;
    }
    // The owner test on PostgreSQL looks up who owns mark. Without that table it could recognise
    // only superusers, so this check has to come before the revoke.
    if (!core::schema::presentTables().contains(QStringLiteral("mark"))) {
        err << s("数据库中没有考试表; 先运行 examdb init\n");
        return Missing;
    }
    return core::db::backend() == core::Backend::SqlServer ? revokeOnSqlServer(login, out, err)
                                                           : revokeOnPostgres(login, out, err);
}

int printAudit(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString usage = s("用法: examdb audit --exam 考试名称 [--student 学号 [--grade 级别 "
                            "--class 班别]]");
    QMap<QString, QString> values;
    // Reads the arguments in pairs, so an option without a value fails on i + 1: for `--exam A
    // --student`, i is 2 and the size is 3.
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
    // Grade and class only narrow down a student number, so they are refused without --student.
    // The same condition also fills number, which is used below only when --student was given.
    if (exam.isEmpty() ||
        (byStudent &&
         !core::parseWholeNumber(values.value(QStringLiteral("--student")), &number)) ||
        (!byStudent && (values.contains(QStringLiteral("--grade")) ||
                        values.contains(QStringLiteral("--class"))))) {
        err << usage << '\n';
        return Usage;
    }
    // Stays 0 without --student, and both queries below then receive that 0 in place of one
    // student's sid.
    int sid = 0;
    if (byStudent) {
        const QList<admin::audit::Student> found =
            admin::audit::studentsNumbered(exam, number, values.value(QStringLiteral("--grade")),
                                           values.value(QStringLiteral("--class")));
        if (found.isEmpty()) {
            err << s("考试 %1 没有学号为 %2 的学生\n").arg(exam).arg(number);
            return NoData;
        }
        // If number 5 exists in two classes, found has two entries; the command lists both and
        // stops, and the grade and class shown are what the user adds to the next call.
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
    const QList<admin::testrecords::Record> tests = admin::testrecords::of(exam, sid);
    // Either kind of record is enough to go on, so the header line below can appear with no audit
    // rows under it.
    if (rows.isEmpty() && tests.isEmpty()) {
        err << s("没有记录\n");
        return NoData;
    }
    out << "time\tclient\tlogin\tprogram\ttable\tstudent\tcolumn\told\tnew\n";
    // A row without a student text shows the sid in that column, so it can still be traced to
    // someone.
    for (const admin::audit::Entry& e : rows)
        out << e.at << '\t' << e.clientAddr << '\t' << e.login << '\t' << e.app << '\t' << e.table
            << '\t' << (e.student.isEmpty() ? QString::number(e.sid) : e.student) << '\t'
            << e.column << '\t' << e.oldValue << '\t' << e.newValue << '\n';
    // What the typing and file scores were graded from.
    for (const admin::testrecords::Record& r : tests) {
        // The empty line sets each test record apart from the table above and from the record
        // before it.
        out << '\n' << s("学生 ") << r.sid << '\n';
        for (const QString& line : admin::testrecords::describe(r))
            out << line << '\n';
    }
    return Ok;
}

} // namespace examdb
