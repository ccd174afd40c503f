// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rules of the file-operation test, shared by the station and the exam service: the entry
// lists of a task, what the work folder starts with and the grading of the listing of what
// the student left there. Nothing here touches the disk.
namespace filetask {

constexpr int kMaxEntries = 10;

// The entries of a list ("a.txt|docs\|docs\b.txt") that are used: from the first up to
// the first empty one, at most ten.
QStringList usedEntries(const QString& list);

// An entry ending in "\" names a folder, any other a file.
bool isFolderEntry(const QString& entry);

// The names of the folders and the file that an entry leads through, below the work
// folder ("docs\a.txt" gives docs, a.txt; "docs\" gives docs). Empty for an entry that
// could lead out of the work folder or is no name at all: an absolute path, a drive or any
// ":", an empty part, a part of only dots and blanks, a control character.
QStringList entryParts(const QString& entry);

// One thing to make in the work folder at start.
struct PrepStep
{
    QString entry;
    QStringList parts;
    bool folder = false;
};

// One task of the set (a wintest row).
struct WinTask
{
    QString qtitle;
    QString qtype;
    QString otherfiles;
    QString oldFiles;
    QString newFiles;
    int score = 0;
};

// What the start-up makes, in order: per task its otherfiles, then its oldFiles (what the
// service sends the station; never the expected results).
QStringList preparationEntries(const QList<WinTask>& tasks);
// The steps for those entries; entries that could lead out of the work folder are left out.
QList<PrepStep> preparationPlan(const QStringList& entries);
QList<PrepStep> preparationPlan(const QList<WinTask>& tasks);

// Whether an entry names something in the work folder. Outside: the entry could lead out
// of it, or a symbolic link on its way points out of it (or nowhere); such an entry
// neither exists nor is missing, so every test of it fails.
enum class Presence { Present, Absent, Outside };

// Where grading looks for an entry: the work folder on disk, or the listing made of it.
using Probe = std::function<Presence(const QString& entry, bool asFolder)>;

// The lines of one task's entries, closed by its points line, and its points. A task of an
// unknown kind has no lines and no points.
struct TaskGrade
{
    QStringList lines;
    int points = 0;
};

TaskGrade gradeTask(const WinTask& task, const Probe& probe);

// The whole result as the result window shows it, and the total score.
struct Grading
{
    QStringList lines;
    int total = 0;
};

Grading gradeAll(const QList<WinTask>& tasks, const Probe& probe);

// What the station found in the work folder at the hand-in, the record the test is graded
// from. Paths are relative to the folder, parts separated by "/", as they are on disk.
struct ListedEntry
{
    QString path;
    bool folder = false;
    bool outside = false; // a link that leads out of the folder, or nowhere
    qint64 size = 0;
    QByteArray sha256; // hex; empty for a folder, or a file over kHashedBytes
};
using Listing = QList<ListedEntry>;

// The most entries a listing may have, and the largest file whose digest it carries.
constexpr int kMaxListed = 5000;
constexpr qint64 kHashedBytes = 4 * 1024 * 1024;
// All the digests of one listing read at most this much.
constexpr qint64 kHashedTotalBytes = 64 * 1024 * 1024;

QJsonArray listingJson(const Listing& listing);
// The listing a station sent. Empty *error when it is sound; otherwise it says, for the
// student, what is wrong (too many entries, a path that leads out of the folder).
Listing listingFrom(const QJsonValue& value, QString* error);

// Finds entries in a listing as Workspace finds them on disk: names without regard to letter
// case (the exact spelling first), nothing found through a link that leads out.
Probe probeOf(const Listing& listing);

// The record kept of a hand-in (JSON): the set it is graded against and the listing; read
// back for a regrade, false when it is not such a record.
QString fileRecord(const QString& set, const Listing& listing);
bool readFileRecord(const QString& record, QString* set, Listing* listing);

// "12 个文件, 3 个文件夹, 共 4096 字节" and the links that lead out, for the teacher.
QString listingSummary(const Listing& listing);

} // namespace filetask
