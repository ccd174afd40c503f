// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

namespace admin {

// Told the work done so far and the estimated whole, for the main window's progress bar.
using Progress = std::function<void(qint64 done, qint64 total)>;

} // namespace admin
