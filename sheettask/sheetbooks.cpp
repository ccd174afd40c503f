// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheetbooks.h"

#include "net/service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sheettask {

using core::SheetTask;
using core::StudentBook;
using core::StudentBooks;

QList<SheetTask> tasksFromReply(const QJsonObject& reply)
{
    QList<SheetTask> tasks;
    // An entry that is not a JSON object reads as an empty one and still yields a task, so the
    // list keeps the reply's length and order.
    for (const QJsonValue& v : net::value(reply, u"tasks"_s).toArray()) {
        const QJsonObject o = v.toObject();
        SheetTask& t = tasks.emplace_back();
        t.qid = net::text(o, u"qid"_s);
        t.qName = net::text(o, u"qName"_s);
        t.qtype = net::text(o, u"qtype"_s);
        t.qtitle = net::text(o, u"qtitle"_s);
        t.testFileName = net::text(o, u"Testfilename"_s);
        // Not base64 at all: nothing the student could start from.
        const auto decoded = QByteArray::fromBase64Encoding(
            net::text(o, u"Testfilevalue"_s).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // On a decoding error the task stays in the list with an empty testFile, and
        // writeStudentWorkbooks then creates an empty file for it.
        if (decoded)
            t.testFile = decoded.decoded;
        t.score = net::text(o, u"score"_s).toInt();
    }
    return tasks;
}

QString workbookPath(const QString& workFolder, const QString& name)
{
    const QStringList parts = core::workbookParts(name);
    if (parts.isEmpty() || workFolder.isEmpty())
        return {};
    // Links in the work folder's own path are resolved here too, so that the comparison below sets
    // two resolved paths against each other.
    const QString root = QFileInfo(workFolder).canonicalFilePath();
    QString path = QDir::cleanPath(workFolder);
    for (const QString& part : parts) {
        QString found = part;
        const QDir dir(path);
        // The exact spelling wins; only when it is absent is the folder searched without regard to
        // case. Where Book.xlsx and book.xlsx can exist side by side, each name still finds its
        // own file.
        if (!QFileInfo::exists(dir.filePath(part))) {
            const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot);
            for (const QString& n : names) {
                if (n.compare(part, Qt::CaseInsensitive) == 0) {
                    found = n;
                    break;
                }
            }
        }
        path = dir.filePath(found);
    }
    // A link on the way may point out of the work folder: nothing there is the student's.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // The added slash keeps a sibling folder out: with root /work, the path /work2/a.xlsx starts
    // with the root but not with /work/. An empty resolved path means the file does not exist yet,
    // which is allowed.
    if (!resolved.isEmpty() && !root.isEmpty() && !resolved.startsWith(root + u'/'))
        return {};
    return path;
}

bool writeStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder, QString* error)
{
    for (const SheetTask& t : tasks) {
        const QString path = workbookPath(workFolder, t.testFileName);
        if (path.isEmpty())
            continue;
        // A name may lead through folders, and opening a file for writing does not create them.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Truncating replaces a workbook already there, so a call after the student has begun
        // would discard the edits. A short write counts as a failure just like a failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(t.testFile) != t.testFile.size()) {
            *error =
                u"无法写入工作簿“%1”：%2"_s.arg(QDir::toNativeSeparators(path), file.errorString());
            return false;
        }
    }
    return true;
}

StudentBooks readStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder)
{
    StudentBooks books;
    for (const SheetTask& t : tasks) {
        // Tasks may share a workbook; the first one to name it decides the spelling that is handed
        // in.
        if (core::findStudentBook(books, t.testFileName))
            continue;
        const QString path = workbookPath(workFolder, t.testFileName);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists())
            continue;
        StudentBook& book = books.emplace_back();
        book.name = t.testFileName;
        QFile file(path);
        // An unreadable book stays in the list with readable false, which tells it from one that
        // is absent. A file of exactly 20,971,520 bytes is still read.
        if (!info.isFile() || info.size() > kMaxStudentBookBytes || !file.open(QIODevice::ReadOnly))
            book.readable = false;
        else
            book.bytes = file.read(kMaxStudentBookBytes);
    }
    return books;
}

} // namespace sheettask
