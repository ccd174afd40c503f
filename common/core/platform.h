#pragma once

#include "core/settings.h"

#include <QString>

namespace core::platform {

// The folder that a drive such as "d:" stands for. On Windows the drive itself; elsewhere
// the folder that section [Drives] of the settings names for its letter, by default
// "exam-d" in the user's home. Empty for anything that is not a drive letter and colon.
QString driveFolder(const Settings& settings, const QString& drive);

} // namespace core::platform
