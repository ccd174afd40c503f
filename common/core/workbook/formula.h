// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace core {

// The formula of a shared-formula follower: every relative row and column part of the
// master's references moved by (rows, columns). Absolute parts stay; string literals, quoted
// sheet names and function names are left alone; a reference moved off the grid becomes #REF!.
QString shiftFormula(const QString& formula, int rows, int columns);

// The form in which two formulas are compared: no white space outside string literals, no
// `_xlfn.`/`_xlws.` prefixes, upper case outside string literals, no leading '='.
QString normaliseFormula(const QString& formula);

// "A1" for (1, 1); empty when out of range.
QString cellName(int row, int column);
// Parses "B12" or "$B$12"; false when the text is no cell reference within the grid.
bool parseCellName(QStringView name, int* row, int* column);

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

} // namespace core
