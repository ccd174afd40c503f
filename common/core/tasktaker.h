// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/taskstart.h"

namespace core {

// The student of the mark row `markId` and the work folder under the test drive's folder, read
// on the calling thread's connection. Throws core::Failure.
TaskStart findTaskTaker(const Settings& settings, const QString& markId, const QString& testDisk);

} // namespace core
