#pragma once

#include "core/settings.h"

#include <QString>

namespace core::platform {

// The folder that a drive such as "d:" stands for. On Windows the drive itself; elsewhere
// the folder that section [Drives] of the settings names for its letter, by default
// "exam-d" in the user's home. Empty for anything that is not a drive letter and colon.
QString driveFolder(const Settings& settings, const QString& drive);

// This computer's name as the lab knows it, trimmed; empty when the system does not tell.
QString computerName();

// A short key of the user running this program, safe in file and pipe names: what keeps the
// programs of two users on one machine apart.
QString userKey();

// Waits until what was written to the open file `handle` (QFile::handle()) is on the disk,
// so that a power cut keeps it. False when the system could not.
bool syncToDisk(int handle);

} // namespace core::platform
