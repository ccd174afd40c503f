// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace core {

namespace {

// Works out the path of a work folder and deletes folder trees without going through links.
// workFolder() only computes and checks a path; it creates nothing. removeFolderTree() deals with
// the top folder and leaves its entries to removeContents(), which calls itself for each
// subfolder. Both ask isLink() before isDir(), because a link to a folder also answers as a folder
// and would otherwise be emptied at its target.
bool isLink(const QFileInfo& fi)
{
    return fi.isSymLink() || fi.isJunction();
}

// A link to a folder is a file on some systems and a folder entry on others (Windows).
bool removeLink(const QString& path)
{
    return QFile::remove(path) || QDir().rmdir(path);
}

bool removeFile(const QString& path)
{
    if (QFile::remove(path))
        return true;
    // A read-only file cannot be removed on Windows.
    QFile f(path);
    f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    return QFile::remove(path);
}

bool removeContents(const QString& folder)
{
    bool ok = true;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        if (isLink(fi))
            ok = removeLink(path) && ok;
        else if (fi.isDir())
            ok = removeContents(path) && QDir().rmdir(path) && ok;
        else
            ok = removeFile(path) && ok;
    }
    return ok;
}

} // namespace

QString workFolder(const QString& driveFolder, const QString& name)
{
    if (driveFolder.isEmpty() || name.isEmpty() || name == u"." || name == u"..")
        return {};
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return {};
    }
    const QString drive = QDir::cleanPath(driveFolder);
    const QString folder = QDir::cleanPath(drive + u'/' + name);
    // The result must sit directly under the drive's folder: "D:/exam" with "Li" gives
    // "D:/exam/Li", whose parent is "D:/exam" again.
    if (QFileInfo(folder).path() != drive)
        return {};
    return QDir::toNativeSeparators(folder);
}

bool removeFolderTree(const QString& folder)
{
    const QFileInfo fi(folder);
    if (isLink(fi))
        return removeLink(folder);
    // A path that does not exist counts as removed, so repeating a successful call succeeds too.
    if (!fi.isDir())
        return true;
    return removeContents(folder) && QDir().rmdir(folder);
}

} // namespace core
