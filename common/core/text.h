#pragma once

#include <QString>

namespace core {

// Length in bytes of the text in GBK, the unit in which the database's text sizes count
// (a Chinese character takes two).
int gbkLength(const QString& text);

// A whole number written as text ("12", " 7 ", "-3"); false for "12a", "5.5", "" and
// anything beyond a 32-bit integer.
bool parseWholeNumber(const QString& text, int* value);

} // namespace core
