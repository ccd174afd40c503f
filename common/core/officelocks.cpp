// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/officelocks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace core::platform {

QString officeLockFile(const QString& workbook)
{
    const QFileInfo info(workbook);
    const QString name = info.fileName();
    if (name.isEmpty())
        return {};
    // The names are tried in this order and the first that exists as a plain file is returned.
    QStringList candidates{QStringLiteral(".~lock.") + name + u'#', QStringLiteral("~$") + name};
    // For "grades.xlsx" this adds "~$ades.xlsx".
    if (name.size() >= 8)
        candidates.append(QStringLiteral("~$") + name.mid(2));
    const QDir folder = info.dir();
    for (const QString& candidate : std::as_const(candidates)) {
        const QString path = folder.filePath(candidate);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// Reads byte by byte, closing a field at each unescaped separator, so "a\,b," gives the single
// field "a,b". Decoding from UTF-8 waits until the fields are split.
std::optional<LibreOfficeLock> parseLibreOfficeLock(const QByteArray& bytes)
{
    QList<QByteArray> fields;
    QByteArray field;
    bool escaped = false;
    for (char c : bytes) {
        if (escaped) {
            // A backslash before any other character means the text is not in this format, so the
            // whole entry is refused.
            if (c != ',' && c != ';' && c != '\\')
                return std::nullopt;
            field.append(c);
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == ',' || c == ';') {
            fields.append(field);
            field.clear();
            // Only the first entry counts; whatever follows its semicolon is ignored.
            if (c == ';')
                break;
        } else {
            field.append(c);
        }
    }
    // A field is added only when its separator is met. An entry cut off before the final ";"
    // therefore has four fields at most and is refused.
    if (fields.size() != 5)
        return std::nullopt;
    auto text = [&](int i) { return QString::fromUtf8(fields[i]); };
    return LibreOfficeLock{text(0), text(1), text(2), text(3), text(4)};
}

bool isThisHost(const QString& host)
{
    const QString name = host.trimmed();
    // A lock without a host name counts as another machine's, so isStaleLock() leaves it in force.
    if (name.isEmpty())
        return false;
    const QString mine = QSysInfo::machineHostName();
    // Comparing the part before the first dot lets "pc7.lab" match a machine that calls itself
    // "PC7".
    auto shortName = [](const QString& s) { return s.section(u'.', 0, 0); };
    return name.compare(mine, Qt::CaseInsensitive) == 0 ||
           shortName(name).compare(shortName(mine), Qt::CaseInsensitive) == 0;
}

std::optional<bool> fileHeldOpen(const QString& path)
{
    // Links are resolved first, because the entries under /proc name the real file and are
    // compared as text.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false; // no such file: nobody has it open
#if defined(Q_OS_LINUX)
    // Without a readable /proc the search below would find nothing and wrongly answer "not open".
    if (!QFileInfo(QStringLiteral("/proc/self/fd")).isDir())
        return std::nullopt;
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        if (pid.isEmpty() || !pid.front().isDigit())
            continue;
        // Each entry is a link to what the process has open. QDir::System keeps those whose target
        // is no ordinary file in the listing. A folder this user may not read yields no entries,
        // so its process is passed over.
        QDirIterator fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"),
                         QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        while (fds.hasNext()) {
            fds.next();
            if (fds.fileInfo().symLinkTarget() == target)
                return true;
        }
    }
    return false;
#elif defined(Q_OS_WIN)
    // The office programs share an open workbook for reading only.
    QFile file(target);
    // ReadWrite without Truncate leaves the contents as they are; the file is opened only to see
    // whether the system allows it.
    if (file.open(QIODevice::ReadWrite)) {
        file.close();
        return false;
    }
    // A refusal proves another program's hold only if the file is otherwise writable; a read-only
    // file would be refused anyway, so the answer is unknown.
    return QFileInfo(target).isWritable() ? std::optional<bool>(true) : std::nullopt;
#else
    return std::nullopt;
#endif
}

bool isStaleLock(const QString& lockFile, const QString& workbook)
{
    // Only LibreOffice locks are read for a host; an Excel lock goes straight to the check of the
    // workbook itself.
    if (QFileInfo(lockFile).fileName().startsWith(QStringLiteral(".~lock."))) {
        QFile file(lockFile);
        // A lock that cannot be read might belong to another machine, so it stays in force.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const auto lock = parseLibreOfficeLock(file.read(4096));
        // A lock LibreOffice could not read itself is no lock of an open document either,
        // but one that names another machine may be.
        if (lock && !isThisHost(lock->host))
            return false;
    }
    const std::optional<bool> held = fileHeldOpen(workbook);
    // Only a definite "not open" makes the lock stale. That includes a workbook that no longer
    // exists, for which fileHeldOpen() returns false.
    return held.has_value() && !*held;
}

QString liveOfficeLock(const QString& workbook)
{
    const QString lock = officeLockFile(workbook);
    if (lock.isEmpty() || isStaleLock(lock, workbook))
        return {};
    return lock;
}

QStringList parseStackingList(const QByteArray& xpropOutput)
{
    // The ids follow the "#"; when the property is not set, xprop prints a message instead and the
    // list stays empty.
    const qsizetype hash = xpropOutput.indexOf('#');
    if (hash < 0)
        return {};
    QStringList ids;
    for (const QByteArray& part : xpropOutput.mid(hash + 1).split(',')) {
        const QByteArray id = part.trimmed();
        // Prepending reverses the order: "# 0x1a, 0x2b" becomes 0x2b, 0x1a.
        if (id.startsWith("0x"))
            ids.prepend(QString::fromLatin1(id));
    }
    return ids;
}

QString parseWindowTitle(const QByteArray& xpropOutput)
{
    // _NET_WM_NAME (UTF-8) first, WM_NAME when a window sets only that.
    for (const QByteArray& line : xpropOutput.split('\n')) {
        const qsizetype open = line.indexOf("= \"");
        const qsizetype close = line.lastIndexOf('"');
        // The opening quote stands at open + 2, so a last quote at that place means the line has
        // no closing one.
        if (open < 0 || close <= open + 2)
            continue;
        const QByteArray quoted = line.mid(open + 3, close - open - 3);
        QByteArray raw;
        for (qsizetype i = 0; i < quoted.size(); ++i) {
            const char c = quoted[i];
            if (c != '\\' || i + 1 >= quoted.size()) {
                // The three octal digits are one byte, not one character: \303\251 gives the bytes
                // C3 A9, which only together decode to "é". Hence the bytes are collected first
                // and decoded at the end.
                raw.append(c);
            } else if (i + 3 < quoted.size() && quoted[i + 1] >= '0' && quoted[i + 1] <= '7') {
                raw.append(char(quoted.mid(i + 1, 3).toInt(nullptr, 8)));
                i += 3;
            } else {
                raw.append(quoted[++i]);
            }
        }
        return QString::fromUtf8(raw);
    }
    return {};
}

namespace {

QByteArray xprop(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A program that does not start or hangs gives empty output, which both parsers turn into an
    // empty result. The wait after kill() lets the process end before its QProcess is destroyed.
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput();
}

} // namespace

QStringList topLevelWindowTitles()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (program.isEmpty())
        return {};
    QStringList titles;
    const QStringList ids = parseStackingList(
        xprop(program, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    // Every window costs one more run of xprop, each with its own time limit, so this call can
    // block for a while.
    for (const QString& id : ids) {
        const QString title = parseWindowTitle(
            xprop(program, {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME"),
                            QStringLiteral("WM_NAME")}));
        // The same length as on Windows, where the limit of 255 passed to GetWindowTextW includes
        // the closing null.
        if (!title.isEmpty())
            titles.append(title.left(254));
    }
    return titles;
#elif defined(Q_OS_WIN)
    // EnumWindows goes from the top of the Z order down.
    QStringList titles;
    // The callback can capture nothing, so the list travels through the LPARAM; EnumWindows
    // returns only after its last call, while the list still exists.
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER))
                return TRUE;
            wchar_t title[256];
            const int n = GetWindowTextW(window, title, 255);
            if (n > 0)
                reinterpret_cast<QStringList*>(list)->append(QString::fromWCharArray(title, n));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&titles));
    return titles;
#else
    return {};
#endif
}

QString spreadsheetWindowTitle(const QStringList& titles)
{
    // The order of the titles decides: given topLevelWindowTitles(), this finds the topmost
    // spreadsheet window.
    const auto found = std::find_if(titles.cbegin(), titles.cend(), [](const QString& t) {
        return t.contains(QStringLiteral("Microsoft Excel")) ||
               t.contains(QStringLiteral("LibreOffice Calc"));
    });
    return found == titles.cend() ? QString() : *found;
}

} // namespace core::platform
