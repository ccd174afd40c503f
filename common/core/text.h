// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace core {

// A text written as a UTF-8 literal or table entry in the source, where QStringLiteral does
// not reach (arrays of const char*, helpers that take a plain literal).
inline QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// GBK, the code page of the lab's Chinese texts (the typing texts, the database's text sizes,
// settings files that Notepad saved): through ICU where Qt has it, on Windows through the
// system's code page 936, else UTF-8 as the last resort.
QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
// Whether GBK is there at all (not the UTF-8 of the last resort).
bool haveGbk();

// Length in bytes of the text in GBK, the unit in which the database's text sizes count
// (a Chinese character takes two).
int gbkLength(const QString& text);

// A whole number written as text ("12", " 7 ", "-3"); false for "12a", "5.5", "" and
// anything beyond a 32-bit integer.
bool parseWholeNumber(const QString& text, int* value);

} // namespace core
