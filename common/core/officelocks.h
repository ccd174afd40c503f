// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace core::platform {

// The lock file that an office program keeps beside a workbook while it has it open, or the
// empty text when there is none. A workbook that is open may differ from what its file
// holds, so whoever reads the file should ask for it to be closed first.
//  - LibreOffice: ".~lock.NAME#"
//  - Excel: "~$NAME", or for a name of eight characters or more "~$" in place of the
//    name's first two characters.
QString officeLockFile(const QString& workbook);

// What a LibreOffice lock file holds: one entry of five fields, each ended by "," and the
// last by ";", with "\" escaping those three characters. It names no process.
struct LibreOfficeLock
{
    QString userName;   // the name set in LibreOffice's options
    QString systemUser; // the login of the user
    QString host;       // the machine that opened the workbook
    QString editTime;   // "DD.MM.YYYY HH:MM"
    QString profileUrl; // LibreOffice's user profile
};
std::optional<LibreOfficeLock> parseLibreOfficeLock(const QByteArray& bytes);

// Whether `host` (as a lock file names it) is this machine: its name, with or without domain,
// without regard to case.
bool isThisHost(const QString& host);

// Whether some program on this machine holds the file open: on Linux from /proc (the programs
// this user may see), on Windows by a write-open that their sharing refuses. Nothing when the
// system does not tell.
std::optional<bool> fileHeldOpen(const QString& path);

// A lock left behind by a program that ended without closing the workbook (a crash, a power
// cut), so that it does not block a hand-in forever. The office programs keep the workbook
// itself open as long as they show it, so a lock is stale when no program here holds the
// workbook open; a LibreOffice lock must also name this machine (another machine's lock on a
// shared folder cannot be checked from here), and where the system cannot tell which files
// are open, no lock is stale.
bool isStaleLock(const QString& lockFile, const QString& workbook);

// The lock of a workbook that is open now: officeLockFile(), passed over when stale.
QString liveOfficeLock(const QString& workbook);

// The titles of the top-level windows, the topmost first, where the window system tells them:
// under X11 through `xprop` when it is installed, on Windows the visible windows that no other
// window owns. Empty elsewhere.
QStringList topLevelWindowTitles();
// The window list of `xprop -root _NET_CLIENT_LIST_STACKING` (bottom first), topmost first.
QStringList parseStackingList(const QByteArray& xpropOutput);
// The title in `xprop -id ID _NET_WM_NAME WM_NAME` output; empty when there is none.
QString parseWindowTitle(const QByteArray& xpropOutput);

// The first title of a spreadsheet program's window: one holding "Microsoft Excel" or
// "LibreOffice Calc", in that case exactly. Empty when there is none.
QString spreadsheetWindowTitle(const QStringList& titles);

} // namespace core::platform
