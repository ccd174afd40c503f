// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/api.h"
#include "service/limits.h"

#include <QString>

// The exam service inside the test process, on the test database: station programs under test
// reach it as they reach examd, through the settings file. testdb::setUp comes first.
namespace testservice {

struct Options
{
    service::Limits limits;
    service::Traffic traffic;
    int workers = 2;
    int statementSeconds = 10;
    QString certificate; // PEM files; HTTPS when both are set
    QString key;
};

// examd's own limits, but a rate that no test's clicking reaches (a flood test sets its own),
// and typing records that may span more than the real time (the windows' tests give theirs).
Options defaults();

// Starts the service: its HTTP side on a thread of its own, listening on 127.0.0.1 and a free
// port, its pool on the database of testdb::settings(). Writes Service=127.0.0.1:PORT into
// section [Server] of the file $TANDREL_INI names, keeping the rest of it (testdb::writeSettings
// keeps it too). A running service is stopped first. Fails the test run when it cannot listen.
void start(const Options& options = defaults());
// Stops it (testdb::tearDown does too): running requests finish, connections close.
void stop();
bool running();

quint16 port();
// "127.0.0.1:PORT", as the settings name it.
QString endpoint();

// Section [Server] of the file $TANDREL_INI names gets Service=`value` in place of any it
// had; an empty value removes it.
void writeServiceSetting(const QString& value);

// New limits for the running service, from the next request on (certificate, workers and
// statementSeconds stay as started).
void setLimits(const Options& options);

} // namespace testservice
