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
                       "procedure) (\\w+)"),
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
    void grantQuotesTheName();
};

void tst_SqlServerScript::splitsIntoWholeStatements()
{
    const QStringList statements = msStatements();
    QVERIFY(!statements.isEmpty());
    for (const QString& st : statements) {
        // A piece of a body cut loose would start with its own first word.
        QVERIFY2(st.startsWith(QStringLiteral("if ")) || st.startsWith(QStringLiteral("create ")),
                 qPrintable(st));
        const QString what = created(st);
        if (what.isEmpty()) {
            QVERIFY2(st.startsWith(QStringLiteral("if col_length(")), qPrintable(st));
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
                 QStringLiteral("create (?:or replace )?%1 (?:if not exists )?(\\w+)").arg(kind)))
            expected.insert(kind + u' ' + name);
    // Trigger functions are the bodies of T-SQL's triggers; the others stay functions.
    const QSet<QString> triggerFunctions =
        matches(pg, QStringLiteral("create or replace function (\\w+)\\(\\) returns trigger"));
    for (const QString& name : matches(pg, QStringLiteral("create or replace function (\\w+)")))
        if (!triggerFunctions.contains(name))
            expected.insert((name == u"tandrel_grant_station" ? QStringLiteral("procedure ")
                                                              : QStringLiteral("function ")) +
                            name);
    // LISTEN/NOTIFY is PostgreSQL's own; on SQL Server the hand-ins are asked for on a timer.
    expected.remove(QStringLiteral("trigger sheethandin_notify"));
    QVERIFY(expected.size() > 15);

    QSet<QString> made;
    for (const QString& st : msStatements())
        made.insert(created(st));
    for (const QString& object : std::as_const(expected))
        QVERIFY2(made.contains(object), qPrintable(object));
    QVERIFY(pg.contains(QStringLiteral("alter table mark add column if not exists loginAddr")));
    const QString ms = core::schema::trustScript(core::Backend::SqlServer);
    QVERIFY(ms.contains(QStringLiteral(
        "if col_length('mark', 'loginAddr') is null alter table mark add loginAddr")));
}

void tst_SqlServerScript::refusesInTheSameWords()
{
    const QSet<QString> pg = matches(pgScript(), QStringLiteral("'(tandrel: [^'%]*)"));
    const QSet<QString> ms = matches(core::schema::trustScript(core::Backend::SqlServer),
                                     QStringLiteral("'(tandrel: [^']*)'"));
    QVERIFY(pg.size() >= 5);
    for (const QString& text : pg)
        QVERIFY2(ms.contains(text), qPrintable(text));
    // Each refusal is a THROW of the user error number the programs treat as a refusal.
    for (const QString& st : msStatements())
        for (const QString& line : st.split(u'\n'))
            if (line.contains(QStringLiteral("throw ")))
                QVERIFY2(line.trimmed().startsWith(QStringLiteral("throw 50001, ")),
                         qPrintable(line));
}

void tst_SqlServerScript::grantQuotesTheName()
{
    QString grant;
    for (const QString& st : msStatements())
        if (created(st) == u"procedure tandrel_grant_station")
            grant = st;
    QVERIFY(!grant.isEmpty());
    QVERIFY(grant.contains(QStringLiteral("@login sysname")));
    QVERIFY(grant.contains(QStringLiteral("declare @who nvarchar(300) = quotename(@login);")));
    static const QRegularExpression quoted(
        QStringLiteral("quotename\\((?:[^()]|\\([^()]*\\))*\\)"));
    for (const QString& line : grant.split(u'\n')) {
        // The bare name goes only into a message and into the catalogue's look-ups.
        if (line.contains(QStringLiteral("+ @login")))
            QVERIFY2(line.trimmed().startsWith(QStringLiteral("set @msg = ")), qPrintable(line));
        // Every name that is pasted into SQL text is quoted.
        if (!line.contains(u'+'))
            continue;
        const QString rest = QString(line).remove(quoted);
        for (const QString& name :
             {QStringLiteral("c.name"), QStringLiteral("o.name"), QStringLiteral("r.name"),
              QStringLiteral("schema_name("), QStringLiteral("@login")})
            QVERIFY2(!rest.contains(name) || line.contains(QStringLiteral("set @msg")),
                     qPrintable(line));
    }
    QVERIFY(grant.contains(QStringLiteral("exec sp_executesql @sql")));
}

QTEST_GUILESS_MAIN(tst_SqlServerScript)
#include "tst_sqlserverscript.moc"
