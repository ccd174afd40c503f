// SPDX-License-Identifier: GPL-3.0-or-later
#include "filerules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace filetask {

namespace {

// The name of `part` in `dir` as it is on disk: the same spelling when it is there, else
// the first that differs only in letter case. A link that points nowhere is a name too.
QString nameIn(const QString& dir, const QString& part)
{
    const QFileInfo exact(QDir(dir).filePath(part));
    if (exact.exists() || exact.isSymLink())
        return part;
    const QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& n : names)
        if (n.compare(part, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

} // namespace

Workspace::Workspace(const QString& folder) : m_root(QDir::cleanPath(folder))
{
    // A work folder that is a link leads elsewhere: it counts as missing.
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isDir() && !info.isSymLink())
        m_canonicalRoot = info.canonicalFilePath();
}

bool Workspace::inside(const QString& path) const
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return !m_canonicalRoot.isEmpty() &&
           (path.compare(m_canonicalRoot, cs) == 0 || path.startsWith(m_canonicalRoot + u'/', cs));
}

QString Workspace::locate(const QStringList& parts, bool* outside) const
{
    if (m_canonicalRoot.isEmpty())
        return {};
    QString path = m_root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString name = nameIn(path, parts.at(i));
        if (name.isEmpty())
            return {};
        path = QDir(path).filePath(name);
        const QFileInfo info(path);
        if (info.isSymLink() && !inside(info.canonicalFilePath())) {
            *outside = true;
            return {};
        }
        if (i + 1 < parts.size() && !info.isDir())
            return {};
    }
    return path;
}

QString Workspace::folderInside(const QStringList& parts) const
{
    bool outside = false;
    const QString path = parts.isEmpty() ? (m_canonicalRoot.isEmpty() ? QString() : m_root)
                                         : locate(parts, &outside);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

Presence Workspace::find(const QString& entry, bool asFolder) const
{
    const QStringList parts = entryParts(entry);
    if (parts.isEmpty())
        return Presence::Outside;
    // "x\" names a folder; as a file nothing can be there.
    if (!asFolder && isFolderEntry(entry))
        return Presence::Absent;
    bool outside = false;
    const QString path = locate(parts, &outside);
    if (outside)
        return Presence::Outside;
    if (path.isEmpty())
        return Presence::Absent;
    const QFileInfo info(path);
    const bool there = asFolder ? info.isDir() : info.exists() && !info.isDir();
    return there ? Presence::Present : Presence::Absent;
}

bool Workspace::makeFolder(const QStringList& parts) const
{
    if (parts.isEmpty())
        return false;
    const QString parent = folderInside(parts.first(parts.size() - 1));
    if (parent.isEmpty() || !nameIn(parent, parts.last()).isEmpty())
        return false;
    return QDir(parent).mkdir(parts.last());
}

bool Workspace::writeFile(const QStringList& parts, const QByteArray& bytes) const
{
    if (parts.isEmpty())
        return false;
    const QString parent = folderInside(parts.first(parts.size() - 1));
    if (parent.isEmpty())
        return false;
    // A.TXT is replaced for a.txt, as on the lab's original platform.
    const QString existing = nameIn(parent, parts.last());
    const QString path = QDir(parent).filePath(existing.isEmpty() ? parts.last() : existing);
    const QFileInfo info(path);
    if (info.isSymLink() && !inside(info.canonicalFilePath()))
        return false;
    if (info.isDir())
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

int Workspace::prepare(const QList<PrepStep>& plan, const QByteArray& picture) const
{
    int made = 0;
    for (const PrepStep& step : plan)
        if (step.folder ? makeFolder(step.parts) : writeFile(step.parts, picture))
            ++made;
    return made;
}

Grading gradeWorkFolder(const QList<WinTask>& tasks, const QString& folder)
{
    const Workspace workspace(folder);
    return gradeAll(tasks, [&workspace](const QString& entry, bool asFolder) {
        return workspace.find(entry, asFolder);
    });
}

namespace {

// A name the grading could ever look for: anything else is skipped with what lies below it.
bool gradable(const QString& name)
{
    return !name.contains(u'\\') && entryParts(name) == QStringList{name};
}

QByteArray digestOf(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result().toHex();
}

} // namespace

Listing listWorkFolder(const QString& folder)
{
    Listing listing;
    const QFileInfo rootInfo(folder);
    if (folder.isEmpty() || !rootInfo.isDir() || rootInfo.isSymLink())
        return listing;
    const Workspace workspace(folder);
    // Folders still to read: their path on disk and in the listing, and the folders (on disk)
    // on the way there, so that a link back to one of them is listed but not walked again.
    struct Folder
    {
        QString disk;
        QString listed;
        QStringList way;
    };
    qint64 hashed = 0;
    QList<Folder> todo{{QDir::cleanPath(folder), QString(), {rootInfo.canonicalFilePath()}}};
    while (!todo.isEmpty()) {
        const Folder here = todo.takeFirst();
        const QFileInfoList infos = QDir(here.disk).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : infos) {
            if (!gradable(info.fileName()))
                continue;
            if (listing.size() > kMaxListed)
                return listing;
            ListedEntry e;
            e.path = here.listed.isEmpty() ? info.fileName()
                                           : here.listed + u'/' + info.fileName();
            const QString target = info.canonicalFilePath();
            if (info.isSymLink() && !workspace.inside(target)) {
                e.outside = true;
                listing.append(e);
                continue;
            }
            e.folder = info.isDir();
            if (e.folder) {
                if (!here.way.contains(target))
                    todo.append({info.filePath(), e.path, here.way + QStringList{target}});
            } else {
                e.size = info.size();
                if (e.size <= kHashedBytes && hashed + e.size <= kHashedTotalBytes) {
                    e.sha256 = digestOf(info.filePath());
                    hashed += e.size;
                }
            }
            listing.append(e);
        }
    }
    return listing;
}

} // namespace filetask
