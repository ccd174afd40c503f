// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rules of the file-operation test: the entry lists of a task, the preparation of the work
// folder and the grading of what the student did there.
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

// What the start-up makes, in order: per task its otherfiles, then its oldFiles. Entries
// that could lead out of the work folder are left out.
QList<PrepStep> preparationPlan(const QList<WinTask>& tasks);

// Whether an entry names something in the work folder. Outside: the entry could lead out
// of it, or a symbolic link on its way points out of it (or nowhere); such an entry
// neither exists nor is missing, so every test of it fails.
enum class Presence { Present, Absent, Outside };

// The work folder on disk, as it is when the object is made (a missing folder, or one that is
// a link, has nothing in it). Names match without regard to letter case (an entry a.txt
// finds A.TXT), and nothing outside the folder is ever made, written or looked into.
class Workspace
{
public:
    explicit Workspace(const QString& folder);

    // Whether the entry exists as a folder (asFolder) or as a file that is not a folder.
    Presence find(const QString& entry, bool asFolder) const;

    // The last folder level named by `parts`; false when its parent is missing or it
    // exists already.
    bool makeFolder(const QStringList& parts) const;
    // Creates or replaces the file; false when its folder is missing or the name is taken
    // by a folder.
    bool writeFile(const QStringList& parts, const QByteArray& bytes) const;
    // Runs the plan; a step that fails is passed over. Returns the steps that were made.
    int prepare(const QList<PrepStep>& plan, const QByteArray& picture) const;

private:
    // The path of the thing named by `parts`, found part by part; empty when it is not there
    // or lies outside the folder (*outside set).
    QString locate(const QStringList& parts, bool* outside) const;
    // The existing folder named by `parts`, inside the work folder, or empty.
    QString folderInside(const QStringList& parts) const;
    bool inside(const QString& path) const;

    QString m_root;
    QString m_canonicalRoot;
};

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

// The hand-in: grades the work folder as it is on disk now.
Grading gradeWorkFolder(const QList<WinTask>& tasks, const QString& folder);

} // namespace filetask
