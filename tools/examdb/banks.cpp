// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/banks.h"

#include "admin/banks.h"
#include "admin/taskbanks.h"
#include "admin/theorybank.h"
#include "core/settings.h"
#include "examdb/commands.h"

#include <QFile>

namespace examdb {

namespace banks = admin::banks;

// Callers need this check before importBank(), whose last branch takes every kind other than
// theory and filetasks as sheettasks. The match is exact, including case.
bool isBankKind(const QString& kind)
{
    return kind == u"theory" || kind == u"filetasks" || kind == u"sheettasks";
}

int importBank(const QString& kind, const QString& path, QTextStream& out, QTextStream& err)
{
    banks::ImportOutcome outcome;
    if (kind == u"theory") {
        outcome = banks::importTheory(path);
    } else if (kind == u"filetasks") {
        // Each task kind is flushed at once so that it shows while the import is still running,
        // and it goes to `err` to keep `out` for the final result.
        outcome = banks::importFileTasks(path, [&err](int, const QString& taskKind) {
            err << taskKind << '\n';
            err.flush();
        });
    } else {
        outcome = banks::importSheetTasks(path);
    }
    switch (outcome.kind) {
    case banks::ImportOutcome::Imported:
        out << outcome.message << s(" (") << banks::setSource(path).name << s(", ")
            << outcome.stored << s(" 题)\n");
        return Ok;
    case banks::ImportOutcome::Duplicate:
        // A duplicate has its own exit code, so a script can tell it from a file that could not be
        // imported.
        err << outcome.message << '\n';
        return Refused;
    case banks::ImportOutcome::Failed:
    case banks::ImportOutcome::Unreadable:
    case banks::ImportOutcome::InUse:
        break;
    }
    err << outcome.message << '\n';
    return BadFile;
}

// Fields of `text` are filled while the arguments are read, so they are meaningful only when Ok is
// returned.
int parseTextAdd(const QStringList& args, TextToAdd* text, QTextStream& err)
{
    const char* usage = "用法: examdb text add --type Englist|Chinese --title 标题 文件\n";
    if (args.value(0) != u"add") {
        err << s(usage);
        return Usage;
    }
    QString file;
    // Records that --title was given, not that it has content: an empty title passes the usage
    // check and is left to textRefusal(). The type needs no such flag, as an empty one matches
    // neither accepted word.
    bool titled = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // The next argument is taken as the value even if it starts with two dashes. An option in
        // last place has no value and ends in the usage message. If an option is repeated, the
        // last value wins.
        if ((a == u"--type" || a == u"--title") && i + 1 < args.size()) {
            (a == u"--type" ? text->type : text->title) = args.at(++i);
            titled = titled || a == u"--title";
        } else if (file.isEmpty() && !a.startsWith(QStringLiteral("--"))) {
            file = a;
        } else {
            err << s(usage);
            return Usage;
        }
    }
    if (file.isEmpty() || !titled || (text->type != u"Englist" && text->type != u"Chinese")) {
        err << s(usage);
        return Usage;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        err << s("无法读取文件 ") << file << s(": ") << f.errorString() << '\n';
        return BadFile;
    }
    // Editors end a file with a line break that nobody means to type.
    text->text = core::decodeSettingsText(f.readAll());
    // Removes every trailing break, so "abc\r\n\r\n" becomes "abc", while trailing spaces stay. It
    // runs before textRefusal() so that the check sees exactly the text to be stored.
    while (text->text.endsWith(u'\n') || text->text.endsWith(u'\r'))
        text->text.chop(1);
    if (const QString why = banks::textRefusal(text->title, text->text); !why.isEmpty()) {
        err << why << '\n';
        return BadFile;
    }
    return Ok;
}

// Expects a `text` that parseTextAdd() accepted. If storing throws, the success line is not
// printed.
int addText(const TextToAdd& text, QTextStream& out)
{
    banks::addText(text.type, text.title, text.text);
    out << s("增加成功 (") << text.type << s(" ") << text.title << s(")\n");
    return Ok;
}

} // namespace examdb
