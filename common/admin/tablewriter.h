// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace admin {

// Writes the workbook `path` with one sheet named `sheet`: the headings in row 1, then the texts
// `cells` gives for each record, a row each, cells centred vertically; `progress` hears the
// sheet row just written. False with *error when the file cannot be written.
bool writeTable(const QString& sheet, const QStringList& headings, const core::Rows& rows,
                const std::function<QStringList(const core::Record&)>& cells,
                const std::function<void(int)>& progress, const QString& path, QString* error);

} // namespace admin
