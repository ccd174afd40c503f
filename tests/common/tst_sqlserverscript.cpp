// SPDX-License-Identifier: GPL-3.0-or-later
// The SQL Server trust script, read: there is no SQL Server to run it on here.
#include "core/schema.h"
#include "core/sql.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString pgScript()
{
    return core::schema::trustScript(core::Backend::Postgres);
}

QStringList msStatements()
{
    return core::splitScript(core::schema::trustScript(core::Backend::SqlServer));
}

QSet<QString> matches(const QString& text, const QString& pattern)
{
    QSet<QString> out;
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    for (auto it = re.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured(1).toLower());
    return out;
}

// "kind name" of the object a statement creates; empty for anything else.
QString created(const QString& statement)
{
    static const QRegularExpression re(
        QStringLiteral("^(?:if .*?\\s)?create (?:or alter )?(table|index|view|function|trigger|"
                       "procedure) (?:dbo\\.)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(statement);
    return m.hasMatch() ? m.captured(1).toLower() + u' ' + m.captured(2).toLower() : QString();
}

} // namespace

class tst_SqlServerScript : public QObject
{
    Q_OBJECT
private slots:
    void splitsIntoWholeStatements();
    void everyObjectHasItsCounterpart();
    void refusesInTheSameWords();
    void namesAreQualified_data();
    void namesAreQualified();
    void stationContextOnlyFromTheOwner();
};

void tst_SqlServerScript::splitsIntoWholeStatements()
{
    const QStringList statements = msStatements();
    QVERIFY(!statements.isEmpty());
    for (const QString& st : statements) {
        // A piece of a body cut loose would start with its own first word.
        QVERIFY2(st.startsWith(QStringLiteral("if ")) || st.startsWith(QStringLiteral("create ")) ||
                     st.startsWith(QStringLiteral("drop procedure if exists ")),
                 qPrintable(st));
        const QString what = created(st);
        if (what.isEmpty()) {
            QVERIFY2(st.startsWith(QStringLiteral("if col_length(")) ||
                         st.startsWith(QStringLiteral("drop procedure if exists ")),
                     qPrintable(st));
            continue;
        }
        if (what.startsWith(QStringLiteral("view")))
            QVERIFY2(st.endsWith(QStringLiteral(") k")), qPrintable(st));
        if (what.startsWith(QStringLiteral("function")) ||
            what.startsWith(QStringLiteral("trigger")) ||
            what.startsWith(QStringLiteral("procedure"))) {
            QVERIFY2(st.startsWith(QStringLiteral("create or alter ")), qPrintable(st));
            QVERIFY2(st.endsWith(QStringLiteral("\nend")), qPrintable(st));
            QCOMPARE(st.count(QStringLiteral("create or alter")), 1);
        }
    }
}

void tst_SqlServerScript::everyObjectHasItsCounterpart()
{
    const QString pg = pgScript();
    QSet<QString> expected;
    for (const QString& kind : {QStringLiteral("table"), QStringLiteral("index"),
                                QStringLiteral("view"), QStringLiteral("trigger")})
        for (const QString& name : matches(
                 pg,
                 QStringLiteral("create (?:or replace )?%1 (?:if not exists )?(?:public\\.)?(\\w+)")
                     .arg(kind)))
            expected.insert(kind + u' ' + name);
    // Trigger functions are the bodies of T-SQL's triggers; the others stay functions.
    const QSet<QString> triggerFunctions = matches(
        pg, QStringLiteral("create or replace function public\\.(\\w+)\\(\\) returns trigger"));
    for (const QString& name :
         matches(pg, QStringLiteral("create or replace function public\\.(\\w+)")))
        if (!triggerFunctions.contains(name))
            expected.insert(QStringLiteral("function ") + name);
    // LISTEN/NOTIFY is PostgreSQL's own; on SQL Server the hand-ins are asked for on a timer.
    expected.remove(QStringLiteral("trigger sheethandin_notify"));
    QVERIFY(expected.size() > 15);

    QSet<QString> made;
    for (const QString& st : msStatements())
        made.insert(created(st));
    for (const QString& object : std::as_const(expected))
        QVERIFY2(made.contains(object), qPrintable(object));
    const QString ms = core::schema::trustScript(core::Backend::SqlServer);
    // The columns of later versions, added to an earlier version's tables.
    QVERIFY(
        pg.contains(QStringLiteral("alter table public.mark add column if not exists loginAddr")));
    QVERIFY(ms.contains(QStringLiteral(
        "if col_length('dbo.mark', 'loginAddr') is null alter table dbo.mark add loginAddr")));
    QVERIFY(pg.contains(
        QStringLiteral("alter table public.classroom add column if not exists network")));
    QVERIFY(ms.contains(QStringLiteral("if col_length('dbo.classroom', 'network') is null alter "
                                       "table dbo.classroom add network")));
    // The station login's grant is gone from both, also from a database that had it.
    QVERIFY(
        pg.contains(QStringLiteral("drop function if exists public.tandrel_grant_station(text);")));
    QVERIFY(ms.contains(QStringLiteral("drop procedure if exists dbo.tandrel_grant_station;")));
    QVERIFY(!made.contains(QStringLiteral("procedure tandrel_grant_station")));
}

void tst_SqlServerScript::refusesInTheSameWords()
{
    const QSet<QString> pg = matches(pgScript(), QStringLiteral("'(tandrel: [^'%]*)"));
    const QSet<QString> ms = matches(core::schema::trustScript(core::Backend::SqlServer),
                                     QStringLiteral("'(tandrel: [^']*)'"));
    QVERIFY(pg.size() >= 4);
    for (const QString& text : pg)
        QVERIFY2(ms.contains(text), qPrintable(text));
    // Each refusal is a THROW of the user error number the programs treat as a refusal.
    for (const QString& st : msStatements())
        for (const QString& line : st.split(u'\n'))
            if (line.contains(QStringLiteral("throw ")))
                QVERIFY2(line.trimmed().startsWith(QStringLiteral("throw 50001, ")),
                         qPrintable(line));
}

void tst_SqlServerScript::namesAreQualified_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("schema");
    QTest::newRow("PostgreSQL") << pgScript() << QStringLiteral("public.");
    QTest::newRow("SQL Server") << core::schema::trustScript(core::Backend::SqlServer)
                                << QStringLiteral("dbo.");
}

void tst_SqlServerScript::namesAreQualified()
{
    // Whatever a session puts first on its path (PostgreSQL) or in its default schema (SQL
    // Server), the checks and the record read and write the exam's own tables and functions.
    QFETCH(QString, script);
    QFETCH(QString, schema);
    QString code;
    for (const QString& line : script.split(u'\n'))
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            code += line + u'\n';
    static const QString tables =
        QStringLiteral("(students|mark|exam|questions|article|classroom|wintest|sheettask|"
                       "excelanswer|sheethandin|sheethandinfile|sheetreading|testrecord|scoreaudit|"
                       "stationpaper)\\b(?!\\.)");
    static const QRegularExpression bare(
        QStringLiteral("\\b(?:from|join|into|update|on|table|exists)\\s+") + tables,
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = bare.globalMatch(code); it.hasNext();)
        QFAIL(qPrintable(it.next().captured(0)));
    const QRegularExpression qualified(QRegularExpression::escape(schema) + tables,
                                       QRegularExpression::CaseInsensitiveOption);
    QVERIFY(code.count(qualified) > 20);
    static const QRegularExpression call(QStringLiteral("(\\w+\\.)?\\btandrel_\\w+\\("));
    for (auto it = call.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QVERIFY2(m.captured(1) == schema, qPrintable(m.captured(0)));
    }
    if (schema != u"public.")
        return;
    // And every PostgreSQL function has a path of its own, and none runs with another's rights.
    static const QRegularExpression function(
        QStringLiteral("create or replace function [^\\n]*\\n([^\\n]*)"));
    int functions = 0;
    for (auto it = function.globalMatch(code); it.hasNext(); ++functions) {
        const QString head = it.next().captured(1);
        QVERIFY2(head.contains(QStringLiteral("set search_path = pg_catalog, public, pg_temp")),
                 qPrintable(head));
        QVERIFY2(!head.contains(QStringLiteral("security definer")), qPrintable(head));
    }
    QVERIFY(functions >= 10);
    QVERIFY(code.contains(QStringLiteral("revoke temporary on database %I from public")));
    QVERIFY(code.contains(QStringLiteral("revoke create on schema public from public;")));
}

void tst_SqlServerScript::stationContextOnlyFromTheOwner()
{
    // Any login may set the session context: the record believes it of the owner's alone.
    QString station;
    for (const QString& st : msStatements())
        if (created(st) == u"function tandrel_station")
            station = st;
    QVERIFY(station.contains(
        QStringLiteral("case when dbo.tandrel_is_owner() = 1\n        then convert(nvarchar(128), "
                       "session_context(N'tandrel.station_' + @what)) end")));
    const QString ms = core::schema::trustScript(core::Backend::SqlServer);
    QCOMPARE(ms.count(QStringLiteral("session_context(")), 1);
    QCOMPARE(ms.count(QStringLiteral("coalesce(dbo.tandrel_station(N'app'), app_name())")), 2);
    QCOMPARE(pgScript().count(QStringLiteral("current_setting('tandrel.station_")), 1);
}

QTEST_GUILESS_MAIN(tst_SqlServerScript)
#include "tst_sqlserverscript.moc"
