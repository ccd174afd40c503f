// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sheetfiles.h"

namespace core {

namespace {

// A form for comparing names, not for opening files: the folded case may differ from the name on
// disk.
QString normalName(const QString& name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    return path.toCaseFolded();
}

} // namespace

QStringList workbookParts(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'\\') || name.startsWith(u'/') || name.contains(u':'))
        return {};
    QString path = name;
    path.replace(u'\\', u'/');
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        const QString bare = part.trimmed();
        // Dots and blanks are counted against the length: ".. ." has 3 + 1 = 4 of 4 and is
        // refused, "a.xlsx" has 1 of 6 and passes.
        if (bare.isEmpty() || bare.count(u'.') + bare.count(u' ') == bare.size())
            return {};
        // Looks at `part`, not `bare`, because trimming would hide a tab at either end.
        for (QChar c : part) {
            if (c.category() == QChar::Other_Control)
                return {};
        }
    }
    return parts;
}

// The result points into `books` and is valid while that list lives unchanged.
const StudentBook* findStudentBook(const StudentBooks& books, const QString& name)
{
    const QString wanted = normalName(name);
    for (const StudentBook& b : books)
        if (normalName(b.name) == wanted)
            return &b;
    return nullptr;
}

} // namespace core
