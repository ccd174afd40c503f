// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/filegrading.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSet>

#include <algorithm>
#include <memory>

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

QStringList preparationEntries(const QList<WinTask>& tasks)
{
    QStringList entries;
    for (const WinTask& task : tasks)
        for (const QString* list : {&task.otherfiles, &task.oldFiles})
            entries += usedEntries(*list);
    return entries;
}

QList<PrepStep> preparationPlan(const QStringList& entries)
{
    QList<PrepStep> plan;
    for (const QString& entry : entries) {
        const QStringList parts = entryParts(entry);
        if (!parts.isEmpty())
            plan.append({entry, parts, isFolderEntry(entry)});
    }
    return plan;
}

QList<PrepStep> preparationPlan(const QList<WinTask>& tasks)
{
    return preparationPlan(preparationEntries(tasks));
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

namespace {

const QString kPath = u"path"_s;
const QString kFolder = u"folder"_s;
const QString kOutside = u"outside"_s;
const QString kSize = u"size"_s;
const QString kSha256 = u"sha256"_s;

bool isHexDigest(const QString& s)
{
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

// The listing as a tree: for each folder path ("" for the work folder) its entries, sorted by
// name as the disk lists them, so that the first spelling found without case is the disk's.
struct Tree
{
    Listing entries; // its own copy: the children point into it
    QHash<QString, QList<const ListedEntry*>> children;

    explicit Tree(const Listing& listing) : entries(listing)
    {
        for (const ListedEntry& e : std::as_const(entries)) {
            const qsizetype slash = e.path.lastIndexOf(u'/');
            children[slash < 0 ? QString() : e.path.left(slash)].append(&e);
        }
        for (auto& list : children)
            std::sort(list.begin(), list.end(), [](const ListedEntry* a, const ListedEntry* b) {
                return a->path < b->path;
            });
    }

    const ListedEntry* child(const QString& folder, const QString& name) const
    {
        const QList<const ListedEntry*> list = children.value(folder);
        const QString exact = folder.isEmpty() ? name : folder + u'/' + name;
        for (const ListedEntry* e : list)
            if (e->path == exact)
                return e;
        for (const ListedEntry* e : list)
            if (e->path.mid(folder.isEmpty() ? 0 : folder.size() + 1)
                    .compare(name, Qt::CaseInsensitive) == 0)
                return e;
        return nullptr;
    }
};

} // namespace

QJsonArray listingJson(const Listing& listing)
{
    QJsonArray out;
    for (const ListedEntry& e : listing) {
        QJsonObject o{{kPath, e.path}, {kFolder, e.folder}};
        if (e.outside)
            o.insert(kOutside, true);
        if (!e.folder && !e.outside) {
            o.insert(kSize, double(e.size));
            if (!e.sha256.isEmpty())
                o.insert(kSha256, QString::fromLatin1(e.sha256));
        }
        out.append(o);
    }
    return out;
}

Listing listingFrom(const QJsonValue& value, QString* error)
{
    error->clear();
    Listing listing;
    if (!value.isArray()) {
        *error = u"交来的工作文件夹清单不完整。"_s;
        return {};
    }
    const QJsonArray list = value.toArray();
    if (list.size() > kMaxListed) {
        *error = u"工作文件夹里的文件和文件夹太多（超过 %1 个），没有判卷。"
                 u"请删去不需要的文件后再交卷。"_s.arg(kMaxListed);
        return {};
    }
    QSet<QString> seen;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        ListedEntry e;
        e.path = o.value(kPath).toString();
        e.folder = o.value(kFolder).toBool();
        e.outside = o.value(kOutside).toBool();
        const double size = o.value(kSize).toDouble();
        const QString digest = o.value(kSha256).toString();
        // A name the disk could have below the folder, in the listing's own spelling.
        const bool sound = !e.path.isEmpty() && e.path.size() <= 1024 && !e.path.contains(u'\\') &&
                           entryParts(e.path).join(u'/') == e.path && size >= 0 &&
                           size < 1e15 && (digest.isEmpty() || isHexDigest(digest));
        if (!sound || seen.contains(e.path)) {
            *error = u"交来的工作文件夹清单里有不在工作文件夹里的路径：%1"_s.arg(e.path.left(200));
            return {};
        }
        seen.insert(e.path);
        e.size = qint64(size);
        e.sha256 = digest.toLatin1();
        listing.append(e);
    }
    return listing;
}

Probe probeOf(const Listing& listing)
{
    auto tree = std::make_shared<const Tree>(listing);
    return [tree](const QString& entry, bool asFolder) {
        const QStringList parts = entryParts(entry);
        if (parts.isEmpty())
            return Presence::Outside;
        if (!asFolder && isFolderEntry(entry))
            return Presence::Absent;
        QString folder;
        const ListedEntry* found = nullptr;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            found = tree->child(folder, parts.at(i));
            if (!found)
                return Presence::Absent;
            if (found->outside)
                return Presence::Outside;
            if (i + 1 < parts.size() && !found->folder)
                return Presence::Absent;
            folder = found->path;
        }
        return found->folder == asFolder ? Presence::Present : Presence::Absent;
    };
}

QString fileRecord(const QString& set, const Listing& listing)
{
    const QJsonObject o{{u"set"_s, set}, {u"listing"_s, listingJson(listing)}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool readFileRecord(const QString& record, QString* set, Listing* listing)
{
    const QJsonObject o = QJsonDocument::fromJson(record.toUtf8()).object();
    QString error;
    *set = o.value(u"set"_s).toString();
    *listing = listingFrom(o.value(u"listing"_s), &error);
    return o.contains(u"set"_s) && error.isEmpty();
}

QString listingSummary(const Listing& listing)
{
    int files = 0, folders = 0, outside = 0;
    qint64 bytes = 0;
    for (const ListedEntry& e : listing) {
        if (e.outside)
            ++outside;
        else if (e.folder)
            ++folders;
        else {
            ++files;
            bytes += e.size;
        }
    }
    QString s = u"%1 个文件, %2 个文件夹, 共 %3 字节"_s.arg(files).arg(folders).arg(bytes);
    if (outside > 0)
        s += u", %1 个指向工作文件夹以外的链接"_s.arg(outside);
    return s;
}

} // namespace filetask
