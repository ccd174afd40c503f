// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/filegrading.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file-operation test's work folder on the station's disk: its preparation, and the
// listing of what the student left there, which the exam service grades.
namespace filetask {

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
    // Whether a canonical path is the folder or lies in it.
    bool inside(const QString& path) const;

private:
    // The path of the thing named by `parts`, found part by part; empty when it is not there
    // or lies outside the folder (*outside set).
    QString locate(const QStringList& parts, bool* outside) const;
    // The existing folder named by `parts`, inside the work folder, or empty.
    QString folderInside(const QStringList& parts) const;

    QString m_root;
    QString m_canonicalRoot;
};

// The work folder graded where it lies (the tests compare the listing's grading with it).
Grading gradeWorkFolder(const QList<WinTask>& tasks, const QString& folder);

// The hand-in's record of the work folder: every entry below it, links that stay inside
// followed (never back into a folder on their own way), at most kMaxListed + 1 entries, so
// that a folder with too many is sent as such and refused with the service's message rather
// than read for minutes. Files are digested up to kHashedBytes each, kHashedTotalBytes in all.
Listing listWorkFolder(const QString& folder);

} // namespace filetask
