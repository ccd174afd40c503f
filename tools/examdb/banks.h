// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

namespace examdb {

// Whether "import KIND" names a question bank (theory, filetasks, sheettasks).
bool isBankKind(const QString& kind);

// Imports one set from FILE into the open database with the console's rules and messages:
// the outcome's message on standard output when stored, else on standard error.
// Returns an ExitCode. Throws core::SqlError.
int importBank(const QString& kind, const QString& path, QTextStream& out, QTextStream& err);

// "text add --type Englist|Chinese --title TITLE FILE": checks the arguments and reads the
// file before anything is connected; `add` then stores the text. Returns an ExitCode.
struct TextToAdd
{
    QString type;
    QString title;
    QString text;
};
int parseTextAdd(const QStringList& args, TextToAdd* text, QTextStream& err);
int addText(const TextToAdd& text, QTextStream& out); // throws core::SqlError

} // namespace examdb
