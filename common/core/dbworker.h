// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QObject>

#include <exception>
#include <functional>

class QSqlQuery;
class QThread;

// The station programs' database work runs on one worker thread with a connection of its
// own: statements, their retries and the reconnection waits. The window's thread only sends
// work and takes the results, so no window waits on the network. Work runs in the order it
// was sent. A statement the server does not answer within the station's statement timeout
// (a server that hangs) is cut and fails as a lost connection.
//
// Call these from the program's main thread.
namespace core::worker {

// The settings the worker's connection opens from. A program that opened a connection on
// its main thread (the tests) needs no call: the worker follows that connection's settings.
void configure(const Settings& settings);

// Runs `job` on the worker; then `done`, on the main thread, with what the job threw (null
// when it ended normally). `done` is dropped when `context` is gone by then.
void post(QObject* context, std::function<void()> job,
          std::function<void(std::exception_ptr)> done = {});

// Runs `job` on the worker while the calling thread's event loop turns (windows repaint,
// timers fire), and rethrows what it threw. For a result the caller needs before it goes on.
void run(const std::function<void()>& job);

// Whether the worker's connection opened; with its error. Only inside a job.
bool connected();
QString connectError();

// Ends the worker and closes its connection (at the end of the program; also in tests
// that drop the database it uses). Work not yet begun is dropped.
void stop();

} // namespace core::worker
