// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/filegrading.h"

#include <QList>
#include <QString>

namespace core {

// The tasks of a file-operation set (wintest rows of `qName`), as the service grades a
// hand-in with them and a regrade grades it again. Throws SqlError.
QList<filetask::WinTask> fileTaskSet(const QString& set);

} // namespace core
