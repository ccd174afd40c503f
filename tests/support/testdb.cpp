// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testdb.h"

#include "core/database.h"
#include "core/schema.h"
#include "support/files.h"
#include "support/testservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace testdb {

namespace {

// Builds a database for one test program and describes it in a settings file, both kept track of
// in one shared State. setUp() makes the temporary folder, creates the PostgreSQL database or the
// SQLite file, writes the settings and only then connects, since connect() opens what
// writeSettings() last read back. The statement helpers and fixtures run on that program
// connection, while pgAdmin() uses a short-lived one of its own. tearDown() stops the service and
// closes the connection before it removes the database and the folder.
struct State
{
    std::unique_ptr<QTemporaryDir> dir;
    core::Backend backend = core::Backend::SQLite;
    QString pgDatabase;
    core::Settings settings;
    QString classroom = QStringLiteral("lab1");
    QString extra;
    QString service; // the exam service the file names
};

State& state()
{
    static State s;
    return s;
}

// A variable that is set but empty counts as unset and gives the fallback too.
QString env(const char* name, const char* fallback = "")
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

const QString kAdmin = QStringLiteral("testdb-admin");

// Runs one statement from the server's `postgres` database, because PostgreSQL drops no database
// from a connection to it, and the test database does not exist yet when it is to be created.
// `error` is written only on failure.
bool pgAdmin(const QString& sql, QString* error)
{
    bool ok = false;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdmin);
        admin.setHostName(env("EXAM_TEST_PG_HOST", "127.0.0.1"));
        admin.setPort(env("EXAM_TEST_PG_PORT", "5432").toInt());
        admin.setUserName(env("EXAM_TEST_PG_USER", "postgres"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (admin.open()) {
            QSqlQuery q(admin);
            ok = q.exec(sql);
            if (!ok)
                *error = q.lastError().text();
        } else {
            *error = admin.lastError().text();
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(kAdmin);
    return ok;
}

QString settingsText(const State& s, const QString& classroom, const QString& extra)
{
    QString text = QStringLiteral("[Server]\n");
    if (s.backend == core::Backend::SQLite) {
        text += QStringLiteral("Driver=sqlite\nDatabase=%1\n")
                    .arg(s.dir->filePath(QStringLiteral("lab.sqlite")));
    } else {
        text += QStringLiteral("Driver=postgres\nDataServer=%1\nPort=%2\nUser=%3\nDatabase=%4\n")
                    .arg(env("EXAM_TEST_PG_HOST", "127.0.0.1"), env("EXAM_TEST_PG_PORT", "5432"),
                         env("EXAM_TEST_PG_USER", "postgres"), s.pgDatabase);
    }
    text += QStringLiteral("Password=\nclassroom=%1\n").arg(classroom);
    if (!s.service.isEmpty())
        text += QStringLiteral("Service=%1\n").arg(s.service);
    if (!extra.isEmpty())
        text += extra + u'\n';
    return text;
}

} // namespace

// Compares with the start of the text setUp() gives when the port variable is unset, so the two
// must change together; the reason for a server that was given but failed does not match.
bool maySkip(const QString& reason)
{
    return reason.startsWith(QStringLiteral("no PostgreSQL test server")) &&
           qEnvironmentVariableIsEmpty("EXAM_TEST_REQUIRE_PG");
}

bool setUp(QString* reason, bool withSchema)
{
    State& s = state();
    s.dir = std::make_unique<QTemporaryDir>();
    const QString backend = env("EXAM_TEST_BACKEND", "sqlite");
    if (backend == u"postgres") {
        if (qEnvironmentVariableIsEmpty("EXAM_TEST_PG_PORT")) {
            *reason = QStringLiteral("no PostgreSQL test server (EXAM_TEST_PG_PORT unset)");
            return false;
        }
        s.backend = core::Backend::Postgres;
        // The process id and a random number keep test programs on one server apart: process 4120
        // drawing 77 gets exam_test_4120_77.
        s.pgDatabase = QStringLiteral("exam_test_%1_%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QRandomGenerator::global()->bounded(1000000));
        QString error;
        if (!pgAdmin(QStringLiteral("create database %1").arg(s.pgDatabase), &error)) {
            *reason = QStringLiteral("cannot create the test database: ") + error;
            return false;
        }
    } else {
        s.backend = core::Backend::SQLite;
        // Leaves an empty file, which SQLite takes for a database without tables.
        QFile(s.dir->filePath(QStringLiteral("lab.sqlite"))).open(QIODevice::WriteOnly);
    }
    writeSettings(QStringLiteral("lab1"));
    if (withSchema) {
        connect();
        try {
            core::schema::create();
        } catch (const core::SqlError& e) {
            *reason = QStringLiteral("cannot create the tables: ") + e.text();
            return false;
        }
    }
    return true;
}

void tearDown()
{
    testservice::stop(); // its connections before the database goes
    State& s = state();
    s.service.clear();
    core::db::close();
    if (s.backend == core::Backend::Postgres && !s.pgDatabase.isEmpty()) {
        QString error;
        // `with (force)` ends sessions still open on the database, which would otherwise make the
        // drop fail.
        pgAdmin(QStringLiteral("drop database if exists %1 with (force)").arg(s.pgDatabase),
                &error);
        s.pgDatabase.clear();
    }
    // Last, because it deletes the folder with the SQLite file, which Windows does not allow while
    // the file is open.
    s.dir.reset();
}

// An open connection is left as it is, even if writeSettings() has changed the settings since.
void connect()
{
    if (core::db::connection().isOpen())
        return;
    const core::db::OpenResult r = core::db::open(state().settings);
    if (!r.ok)
        qFatal("test database: %s", qPrintable(r.error));
}

void reset()
{
    connect();
    const QStringList tables = core::schema::tableNames();
    if (state().backend == core::Backend::Postgres) {
        // One statement for the whole list, since PostgreSQL refuses to truncate a table alone
        // that another one refers to by foreign key.
        core::runScript(
            QStringLiteral("truncate %1 restart identity").arg(tables.join(QStringLiteral(", "))));
        return;
    }
    for (const QString& t : tables)
        core::runScript(QStringLiteral("delete from %1").arg(t));
    // SQLite keeps the last key of each AUTOINCREMENT table here; without its row, a table's
    // numbering starts at 1 again.
    core::runScript(QStringLiteral("delete from sqlite_sequence"));
}

QString backendName()
{
    return core::backendName(state().backend);
}

core::Settings settings()
{
    return state().settings;
}

QString settingsPath()
{
    return state().dir->filePath(QStringLiteral("tandrel.ini"));
}

void terminateConnection()
{
    // Asked on the program's connection, as pgAdmin() has a server process of its own with another
    // id.
    const int pid = select(QStringLiteral("select pg_backend_pid() as pid"))
                        .first()
                        .value(QStringLiteral("pid"))
                        .toInt();
    QString error;
    if (!pgAdmin(QStringLiteral("select pg_terminate_backend(%1)").arg(pid), &error))
        QFAIL(qPrintable(error));
}

void writeSettings(const QString& classroom, const QString& extra)
{
    State& s = state();
    s.classroom = classroom;
    s.extra = extra;
    if (!writeFile(settingsPath(), settingsText(s, classroom, extra).toUtf8()))
        qFatal("cannot write the test settings file %s", qPrintable(settingsPath()));
    qputenv("TANDREL_INI", QFile::encodeName(settingsPath()));
    // Read back from the file, so the test works with the same values a program finds there.
    s.settings = core::Settings::fromFile(settingsPath());
}

// Changes the shared state alone; the file follows at the next writeSettings().
void setService(const QString& endpoint)
{
    state().service = endpoint;
}

void exec(const QString& sql, const core::Params& params)
{
    core::Statement st(sql);
    st.exec(params);
}

core::Rows select(const QString& sql, const core::Params& params)
{
    core::Statement st(sql);
    return st.select(params);
}

int count(const QString& from, const core::Params& params)
{
    connect();
    return select(QStringLiteral("select count(*) from ") + from, params).first().text(0).toInt();
}

int addStudent(const QString& grade, const QString& cls, int no, const QString& name,
               const QString& sex)
{
    exec(QStringLiteral("insert into students (sGrade, sClass, sNo, sName, Sex) values (:g, :c, "
                        ":n, :name, :sex)"),
         {{QStringLiteral("g"), grade},
          {QStringLiteral("c"), cls},
          {QStringLiteral("n"), no},
          {QStringLiteral("name"), name},
          {QStringLiteral("sex"), sex}});
    // Takes the highest key for the new row's, which holds while keys rise and nobody else inserts
    // in between.
    const core::Rows r = select(QStringLiteral("select max(sid) as id from students"));
    return r.first().text(QStringLiteral("id")).toInt();
}

// Each column name serves as its placeholder too: testdisk gives "insert into classroom
// (classroom, testdisk) values (:classroom, :testdisk)". `columns` must not hold classroom, which
// is already in the list.
void addClassroom(const QString& key, const core::Params& columns)
{
    QStringList names{QStringLiteral("classroom")};
    QStringList params{QStringLiteral(":classroom")};
    core::Params values{{QStringLiteral("classroom"), key}};
    for (const auto& c : columns) {
        names.append(c.first);
        params.append(u':' + c.first);
        values.append(c);
    }
    exec(QStringLiteral("insert into classroom (%1) values (%2)")
             .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
         values);
}

void addOpenLab(const QString& key, const core::Params& columns)
{
    core::Params all{{QStringLiteral("testdisk"), QStringLiteral("d:")},
                     {QStringLiteral("nowgrade"), QStringLiteral("高一")},
                     {QStringLiteral("nowClass"), QStringLiteral("1班")},
                     {QStringLiteral("nowExam"), QStringLiteral("exam")},
                     {QStringLiteral("begintest"), QStringLiteral("开始")}};
    for (const auto& c : columns) {
        // SQL ignores case in unquoted column names, so NOWEXAM has to replace nowExam; appended,
        // it would name the column twice and the insert would fail.
        const auto same = std::find_if(all.begin(), all.end(), [&c](const auto& a) {
            return a.first.compare(c.first, Qt::CaseInsensitive) == 0;
        });
        if (same != all.end())
            same->second = c.second;
        else
            all.append(c);
    }
    addClassroom(key, all);
}

int addMarkHere(int sid)
{
    exec(QStringLiteral(
             "insert into mark (sid, ExamName, loginIP) values (:s, 'exam', '127.0.0.1')"),
         {{QStringLiteral("s"), sid}});
    return select(QStringLiteral("select max(mID) as id from mark")).first().text(0).toInt();
}

} // namespace testdb
