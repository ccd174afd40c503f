// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QString>

#include <functional>

class QObject;

namespace core::platform {

// The folder that a drive such as "d:" stands for: the folder that section [Drives] of the
// settings names for its letter, else on Windows the drive itself and elsewhere "exam-d" in
// the user's home. Empty for anything that is not a drive letter and colon.
QString driveFolder(const Settings& settings, const QString& drive);

// This computer's name as the lab knows it, trimmed; empty when the system does not tell.
QString computerName();

// A short key of the user running this program, safe in file and pipe names: what keeps the
// programs of two users on one machine apart.
QString userKey();

// The folder where this user's station programs find one another: the session's runtime folder
// when it is private, else a folder of the user's own in the temp folder, made with mode 0700
// when missing. Empty when the one there is not private (see isPrivateFolder): another user
// could then answer in our place, so nothing is announced there. Empty on Windows, where the
// names need no folder.
QString runtimeFolder();

// Whether `path` is a folder that only this user may enter: not a link, owned by the user,
// mode 0700.
bool isPrivateFolder(const QString& path);

// Whether `path` is a local socket itself (not a link to one).
bool isLocalSocket(const QString& path);

// Waits until what was written to the open file `handle` (QFile::handle()) is on the disk,
// so that a power cut keeps it. False when the system could not.
bool syncToDisk(int handle);

// Runs `handler` on the thread of `context` (the main thread) when the process is asked to
// end: SIGTERM or SIGINT, on Windows Ctrl+C or the console closing. For a service that ends
// cleanly under its service manager. Once per process.
void onTerminationRequest(QObject* context, std::function<void()> handler);

} // namespace core::platform
