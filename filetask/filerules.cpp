// SPDX-License-Identifier: GPL-3.0-or-later
#include "filerules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace filetask {

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

bool onlyDotsAndBlanks(const QString& part)
{
    return std::all_of(part.begin(), part.end(), [](QChar c) { return c == u'.' || c == u' '; });
}

bool hasControl(const QString& part)
{
    return std::any_of(part.begin(), part.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.category() == QChar::Other_Control;
    });
}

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

enum class Kind { Create, Copy, Move, Rename, Delete, Unknown };

Kind kindOf(const QString& qtype)
{
    if (qtype == u"新建")
        return Kind::Create;
    if (qtype == u"复制")
        return Kind::Copy;
    if (qtype == u"移动")
        return Kind::Move;
    if (qtype == u"改名")
        return Kind::Rename;
    if (qtype == u"删除")
        return Kind::Delete;
    return Kind::Unknown;
}

QString pointsLine(int points)
{
    return u"   积分:   "_s + QString::number(points) + u"分"_s;
}

QString pairFailLine(Kind kind, bool folder, const QString& entry)
{
    switch (kind) {
    case Kind::Copy:
        return (folder ? u"   未复制成功1:   "_s : u"   未复制成功2:   "_s) + entry;
    case Kind::Move:
        return (folder ? u"   未移动成功1:   "_s : u"   未移动成功2:   "_s) + entry;
    default:
        return u"   未改名成功:   "_s + entry;
    }
}

QString pairPassLine(Kind kind, bool folder, const QString& from, const QString& to)
{
    // A file moved or renamed gets the longer arrow.
    const QString arrow = kind == Kind::Copy || folder ? u"--->"_s : u"---->"_s;
    const QString head = kind == Kind::Copy   ? u"   复制成功:   "_s
                         : kind == Kind::Move ? u"   移动成功:   "_s
                                              : u"   改名成功:   "_s;
    return head + from + arrow + to;
}

} // namespace

QStringList usedEntries(const QString& list)
{
    QStringList used;
    for (const QString& entry : list.split(u'|')) {
        if (entry.isEmpty() || used.size() == kMaxEntries)
            break;
        used.append(entry);
    }
    return used;
}

bool isFolderEntry(const QString& entry)
{
    return !entry.isEmpty() && isSeparator(entry.back());
}

QStringList entryParts(const QString& entry)
{
    QString path = entry;
    if (!path.isEmpty() && isSeparator(path.back()))
        path.chop(1);
    if (path.isEmpty() || path.contains(u':'))
        return {};
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path.at(i)))
            continue;
        const QString part = path.mid(start, i - start);
        if (part.isEmpty() || onlyDotsAndBlanks(part) || hasControl(part))
            return {};
        parts.append(part);
        start = i + 1;
    }
    return parts;
}

QList<PrepStep> preparationPlan(const QList<WinTask>& tasks)
{
    QList<PrepStep> plan;
    for (const WinTask& task : tasks) {
        for (const QString* list : {&task.otherfiles, &task.oldFiles}) {
            for (const QString& entry : usedEntries(*list)) {
                const QStringList parts = entryParts(entry);
                if (!parts.isEmpty())
                    plan.append({entry, parts, isFolderEntry(entry)});
            }
        }
    }
    return plan;
}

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

TaskGrade gradeTask(const WinTask& task, const Probe& probe)
{
    const Kind kind = kindOf(task.qtype);
    if (kind == Kind::Unknown)
        return {};
    const QStringList oldList = usedEntries(task.oldFiles);
    const QStringList newList = usedEntries(task.newFiles);
    const bool countsNew = kind == Kind::Create || kind == Kind::Copy || kind == Kind::Move;
    const QStringList& counted = countsNew ? newList : oldList;

    TaskGrade grade;
    if (counted.isEmpty()) {
        grade.lines << u"   本题没有列出要检查的文件或文件夹，不计分"_s << pointsLine(0);
        return grade;
    }
    const int each = task.score / int(counted.size());
    const qsizetype pairs = std::min(oldList.size(), newList.size());
    auto present = [&](const QString& e, bool folder) {
        return probe(e, folder) == Presence::Present;
    };
    auto absent = [&](const QString& e, bool folder) {
        return probe(e, folder) == Presence::Absent;
    };

    int passed = 0;
    for (qsizetype k = 0; k < counted.size(); ++k) {
        const QString& entry = counted.at(k);
        if (kind == Kind::Create || kind == Kind::Delete) {
            const bool folder = isFolderEntry(entry);
            const bool ok = kind == Kind::Create ? present(entry, folder) : absent(entry, folder);
            passed += ok;
            if (kind == Kind::Create)
                grade.lines << (ok ? u"   建立成功:   "_s : u"   未建成功:   "_s) + entry;
            else
                grade.lines << (ok ? u"   删除成功:   "_s : u"   未删成功:   "_s) + entry;
            continue;
        }
        // An entry without a partner in the other list cannot have been done.
        if (k >= pairs) {
            grade.lines << pairFailLine(kind, isFolderEntry(entry), entry);
            continue;
        }
        const QString& from = oldList.at(k);
        const QString& to = newList.at(k);
        const bool folder = isFolderEntry(from);
        const bool ok = kind == Kind::Copy ? present(from, folder) && present(to, folder)
                                           : absent(from, folder) && present(to, folder);
        passed += ok;
        grade.lines << (ok ? pairPassLine(kind, folder, from, to)
                           : pairFailLine(kind, folder, from));
    }
    grade.points = each * passed;
    grade.lines << pointsLine(grade.points);
    return grade;
}

Grading gradeAll(const QList<WinTask>& tasks, const Probe& probe)
{
    Grading result;
    for (qsizetype n = 0; n < tasks.size(); ++n) {
        const WinTask& task = tasks.at(n);
        result.lines << QString() << QString()
                     << u"第"_s + QString::number(n + 1) + u"题:  "_s + task.qtitle << QString();
        const TaskGrade grade = gradeTask(task, probe);
        result.lines << grade.lines;
        result.total += grade.points;
    }
    result.lines << QString() << QString()
                 << u"Windows 操作考试，你的总得分：  "_s + QString::number(result.total) + u"分"_s;
    return result;
}

Grading gradeWorkFolder(const QList<WinTask>& tasks, const QString& folder)
{
    const Workspace workspace(folder);
    return gradeAll(tasks, [&workspace](const QString& entry, bool asFolder) {
        return workspace.find(entry, asFolder);
    });
}

} // namespace filetask
