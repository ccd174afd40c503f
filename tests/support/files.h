// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QString>

#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>
#endif

// Writes a small fixture file whole, replacing what was there; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Leaves a socket at `path` that nobody listens on any more, as a program killed while it
// listened does: the server closes while its socket is renamed away, then it comes back.
inline bool leaveStaleSocket(const QString& path)
{
    const QString aside = path + QStringLiteral(".aside");
    QLocalServer server;
    if (!server.listen(path) || !QFile::rename(path, aside))
        return false;
    server.close();
    return QFile::rename(aside, path);
}

// Makes `link` a link of the file system to `target`, as a student's `ln -s` or `mklink` does:
// on Windows a symbolic link (QFile::link would make a harmless .lnk shortcut file). False
// where the system makes none for this user: Windows without the right, and Wine, which
// answers yes and makes nothing.
inline bool makeFileSystemLink(const QString& target, const QString& link)
{
#ifdef Q_OS_WIN
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const DWORD kind = QFileInfo(target).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    if (!CreateSymbolicLinkW(from.c_str(), to.c_str(), kind | kUnprivileged))
        return false;
    const DWORD attributes = GetFileAttributesW(from.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return QFile::link(target, link);
#endif
}

#define MAKE_LINK_OR_SKIP(target, link)                                                            \
    do {                                                                                           \
        if (!makeFileSystemLink((target), (link)))                                                 \
            QSKIP("this system makes no symbolic link for this user (Wine makes none)");           \
    } while (false)
