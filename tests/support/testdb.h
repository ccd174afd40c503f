// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"
#include "core/sql.h"

#include <QString>

// A throwaway exam database on the backend of this test run (EXAM_TEST_BACKEND: sqlite or
// postgres), with a settings file naming it that TANDREL_INI points at, so the programs'
// own start-up finds it.
namespace testdb {

// In initTestCase. Returns false with a reason when the backend is not available here
// (then QSKIP). `withSchema` false leaves the database empty, for the admin command.
bool setUp(QString* reason, bool withSchema = true);
// Whether a failed setUp may skip the test instead of failing it: only when no PostgreSQL
// server was given and ./run test did not demand one.
bool maySkip(const QString& reason);
// In cleanupTestCase: closes the connection and removes the database.
void tearDown();

// Opens the program's connection on the test database if nothing has.
void connect();
// Empties every exam table and restarts the generated keys.
void reset();

QString backendName();
core::Settings settings();
QString settingsPath();
// Rewrites the settings file for the test database with another classroom key; `extra`
// lines go into section Server as they stand.
void writeSettings(const QString& classroom, const QString& extra = {});

// The exam service the settings file names (Service=…, set by testservice::start); kept
// when writeSettings rewrites the file. Empty: none.
void setService(const QString& endpoint);

// Runs one statement on the open connection; throws core::SqlError.
void exec(const QString& sql, const core::Params& params = {});
core::Rows select(const QString& sql, const core::Params& params = {});
// The number of rows of `from` ("students", "mark where sid=:s"); connects first, since the
// admin command closes the connection when it ends.
int count(const QString& from, const core::Params& params = {});

// PostgreSQL: ends the server process of this thread's open connection from a second
// connection, as a server restart or an administrator does. Fails the test when it cannot.
void terminateConnection();

// Fixture helpers.
int addStudent(const QString& grade, const QString& cls, int no, const QString& name,
               const QString& sex = QStringLiteral("男"));
void addClassroom(const QString& key, const core::Params& columns = {});
// A lab as the exam service serves its stations: the exam "exam" open for 高一1班, drive d:;
// `columns` add to these or replace them.
void addOpenLab(const QString& key, const core::Params& columns = {});
// A mark row of the exam "exam" logged in from 127.0.0.1, this computer as the test's exam
// service sees it; returns its mID.
int addMarkHere(int sid);

} // namespace testdb

// For initTestCase: sets up the test database, or skips or fails the whole test.
#define TESTDB_SETUP(withSchema)                                                                   \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!testdb::setUp(&why_, withSchema)) {                                                   \
            if (testdb::maySkip(why_))                                                             \
                QSKIP(qPrintable(why_));                                                           \
            QFAIL(qPrintable(why_));                                                               \
        }                                                                                          \
    } while (false)
