// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace testsheets {

// Writes an .xlsx fixture: `headings` in row 1 and `rows` from row 2, each from column 1.
// A double becomes a number cell; an empty text, no cell at all. Makes the folder.
QString write(const QString& path, const QStringList& headings, const QList<QVariantList>& rows);

} // namespace testsheets
