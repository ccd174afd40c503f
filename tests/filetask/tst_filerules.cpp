// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the file-operation test: command line, entry lists, preparation of a real
// folder and grading of what is found there; the tasks and score as the exam service has them.
#include "filedata.h"
#include "filerules.h"

#include "support/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using filetask::Presence;

// Checks the file-task rules on real temporary folders. Entry lists are cut and split, turned into
// a preparation plan, carried out by a Workspace, and the resulting folder is graded. Grading goes
// through two probes, one that looks at the disk and one that answers from a listing sent through
// JSON, and both must give the same lines and points. The tests share no state, so their order
// does not matter. WinTask is made known to QVariant here because data rows carry whole tasks to
// QFETCH.
Q_DECLARE_METATYPE(filetask::WinTask)

namespace {

// Makes what an entry names under `root`: "x\" a folder, anything else a file (with its
// folders). Entries use "\" as the tasks do.
void make(const QString& root, const QString& entry, const QByteArray& bytes = "student")
{
    // The entry is turned to "/" first, since on Unix a "\" would be an ordinary character of a
    // file name.
    QString path = entry;
    path.replace(u'\\', u'/');
    if (path.endsWith(u'/')) {
        // A failed QVERIFY in here leaves this helper only; the calling test is marked as failed
        // but goes on.
        QVERIFY(QDir(root).mkpath(path));
        return;
    }
    const QString full = QDir(root).filePath(path);
    QVERIFY(QDir().mkpath(QFileInfo(full).path()));
    QVERIFY(writeFile(full, bytes));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every path under `root` with its content (folders and links marked), for telling that a
// tree was left as it was.
QStringList snapshot(const QString& root)
{
    QStringList out;
    // Hidden and System add dot files and links whose target is missing, which would otherwise
    // escape the comparison. The iterator is not told to follow links, so what lies behind a
    // linked folder is not listed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        // The link test comes first because isDir() answers for a link's target: a linked folder
        // would otherwise be noted as a plain one.
        if (info.isSymLink())
            out << rel + u" -> "_s + info.symLinkTarget();
        else if (info.isDir())
            out << rel + u"/"_s;
        else
            out << rel + u": "_s + QString::fromUtf8(readAll(info.filePath()).toHex());
    }
    // QDirIterator promises no order, so only sorting makes two snapshots, or a snapshot and a
    // written list, comparable. Content is in hex: "pic" shows as 706963.
    out.sort();
    return out;
}

filetask::Probe probeOf(const filetask::Workspace& w)
{
    // The probe holds a reference to `w`, not a copy, so the Workspace must outlive it.
    return [&w](const QString& entry, bool asFolder) { return w.find(entry, asFolder); };
}

// The folder as the service sees it: listed by the station, sent as JSON, read back.
filetask::Probe listedProbe(const QString& folder)
{
    QString error;
    // Goes through JSON text and back instead of handing the Listing over directly, so that a
    // value lost or changed on the way shows up as a different grade.
    const filetask::Listing sent = filetask::listingFrom(
        QJsonDocument::fromJson(
            QJsonDocument(filetask::listingJson(filetask::listWorkFolder(folder))).toJson())
            .array(),
        &error);
    // This only warns and does not end the test; it explains the failed comparison that is likely
    // to follow.
    if (!error.isEmpty())
        qWarning("listing refused: %s", qPrintable(error));
    return filetask::probeOf(sent);
}

filetask::WinTask task(const QString& qtype, const QString& oldFiles, const QString& newFiles,
                       int score)
{
    return {u"题目"_s, qtype, QString(), oldFiles, newFiles, score};
}

} // namespace

class tst_FileRules : public QObject
{
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void parts_data();
    void parts();
    void plan_data();
    void plan();

    void prepareMakesTheListsInOrder();
    void prepareSkipsAMissingParent();
    void prepareAgainRewritesListedFilesOnly();
    void prepareMatchesNamesWithoutCase();
    void unsafeEntriesLeaveTheParentAlone();
    void linksAreNotFollowedOut();

    void grade_data();
    void grade();
    void gradeAllHasHeadingsAndTotal();
    void missingFolderFailsAllButDeletes();

    void listingRefused_data();
    void listingRefused();
    void listingOfAFolder();
    void taskSetFromTheServiceReply();
    void fileTestRequest();
};

void tst_FileRules::entries_data()
{
    // `used` is the part of the list that counts. The rows show two things that end it: the first
    // empty piece between bars, and the limit of ten entries.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("used");
    QTest::newRow("empty text") << QString() << QStringList();
    QTest::newRow("one") << u"a.txt"_s << QStringList{u"a.txt"_s};
    QTest::newRow("empty in the middle") << u"a.txt||b.txt"_s << QStringList{u"a.txt"_s};
    // Splits into an empty piece and "a.txt"; the empty one stands first, so reading stops before
    // anything is taken.
    QTest::newRow("empty first") << u"|a.txt"_s << QStringList();
    QTest::newRow("folder and files")
        << u"docs\\|docs\\a.txt|b.txt"_s << QStringList{u"docs\\"_s, u"docs\\a.txt"_s, u"b.txt"_s};
    QTest::newRow("trailing bar") << u"a.txt|"_s << QStringList{u"a.txt"_s};
    QTest::newRow("not trimmed") << u" a.txt | b.txt"_s << QStringList{u" a.txt "_s, u" b.txt"_s};
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << u"f%1.txt"_s.arg(i);
    // f11.txt and f12.txt lie past the limit and are dropped without a sign.
    QTest::newRow("twelve: the first ten") << twelve.join(u'|') << twelve.first(10);
}

void tst_FileRules::entries()
{
    QFETCH(QString, list);
    QFETCH(QStringList, used);
    QCOMPARE(filetask::usedEntries(list), used);
}

void tst_FileRules::parts_data()
{
    // An empty `parts` means that the entry is refused. `folder` is judged apart from that, by the
    // closing "\", so a refused entry can still be a folder entry.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << u"a.txt"_s << QStringList{u"a.txt"_s} << false;
    QTest::newRow("folder") << u"docs\\"_s << QStringList{u"docs"_s} << true;
    QTest::newRow("nested file") << u"docs\\sub\\a.txt"_s
                                 << QStringList{u"docs"_s, u"sub"_s, u"a.txt"_s} << false;
    QTest::newRow("slash") << u"docs/a.txt"_s << QStringList{u"docs"_s, u"a.txt"_s} << false;
    // Dots are refused as a whole name, not inside one: "a..b.txt" passes while ".." does not.
    QTest::newRow("dots inside a name") << u"a..b.txt"_s << QStringList{u"a..b.txt"_s} << false;
    QTest::newRow("hidden name") << u".hidden"_s << QStringList{u".hidden"_s} << false;
    QTest::newRow("blank inside") << u"my docs\\"_s << QStringList{u"my docs"_s} << true;
    // Refused are a leading separator, a colon, an empty part, a tab, and a part made of dots and
    // blanks alone. Windows drops dots and blanks at the end of a name, so such a part would not
    // name what it seems to. One bad part refuses the whole entry; "a\..\..\b" is not resolved
    // first.
    const char* unsafe[] = {
        "",       "\\",        "\\a.txt",      "/etc/passwd", "c:\\a.txt", "c:a.txt",
        "a:b",    "..\\a.txt", "a\\..\\..\\b", "..",          ".",         "...\\x",
        " . \\x", "a\\\\b",    "docs\\\\",     "a\\ \\b",     "a\tb",      "\\\\server\\share\\x"};
    for (const char* e : unsafe)
        QTest::addRow("unsafe %s", e)
            << QString::fromUtf8(e) << QStringList() << QString::fromUtf8(e).endsWith(u'\\');
}

void tst_FileRules::parts()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, parts);
    QFETCH(bool, folder);
    QCOMPARE(filetask::entryParts(entry), parts);
    QCOMPARE(filetask::isFolderEntry(entry), folder);
}

void tst_FileRules::plan_data()
{
    // A plan is compared as two parallel lists, entries and kinds, which fixes the order of the
    // steps as well.
    QTest::addColumn<QList<filetask::WinTask>>("tasks");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("kinds"); // "d" folder, "f" file

    // The new-files list stays empty, as the plan is drawn from the other and the old files.
    auto t = [](const QString& other, const QString& old) {
        return filetask::WinTask{u"t"_s, u"新建"_s, other, old, QString(), 10};
    };
    QTest::newRow("folder then its files") << QList{t(u"docs\\|docs\\a.txt|b.txt"_s, QString())}
                                           << QStringList{u"docs\\"_s, u"docs\\a.txt"_s, u"b.txt"_s}
                                           << QStringList{u"d"_s, u"f"_s, u"f"_s};
    QTest::newRow("other files, then old files, task by task")
        << QList{t(u"x\\"_s, u"a.txt"_s), t(QString(), u"y\\|y\\b.txt"_s)}
        << QStringList{u"x\\"_s, u"a.txt"_s, u"y\\"_s, u"y\\b.txt"_s}
        << QStringList{u"d"_s, u"f"_s, u"d"_s, u"f"_s};
    // A refused entry is skipped and reading goes on behind it, so ok.txt is still taken. An empty
    // entry, in the next row, ends the list instead.
    QTest::newRow("unsafe entries left out")
        << QList{t(u"..\\evil.txt|ok.txt|c:\\x.txt"_s, u"\\root.txt|fine\\"_s)}
        << QStringList{u"ok.txt"_s, u"fine\\"_s} << QStringList{u"f"_s, u"d"_s};
    QTest::newRow("stops at an empty entry")
        << QList{t(u"a.txt||b.txt"_s, QString())} << QStringList{u"a.txt"_s} << QStringList{u"f"_s};
}

void tst_FileRules::plan()
{
    QFETCH(QList<filetask::WinTask>, tasks);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, kinds);
    QStringList gotEntries, gotKinds;
    for (const filetask::PrepStep& s : filetask::preparationPlan(tasks)) {
        gotEntries << s.entry;
        gotKinds << (s.folder ? u"d"_s : u"f"_s);
        // A step carries its entry both as text and split into parts, and the two must agree.
        QCOMPARE(s.parts, filetask::entryParts(s.entry));
    }
    QCOMPARE(gotEntries, entries);
    QCOMPARE(gotKinds, kinds);
}

void tst_FileRules::prepareMakesTheListsInOrder()
{
    QTemporaryDir dir;
    const filetask::Workspace w(dir.path());
    // The "p" is no hex digit and so ends the \xd8 escape. The first two bytes are not valid
    // UTF-8, so a detour through text would spoil them visibly.
    const QByteArray picture = "\xff\xd8picture";
    const auto plan = filetask::preparationPlan(
        {{u"t"_s, u"新建"_s, u"docs\\|docs\\a.txt|b.txt"_s, u"p\\|p\\q\\|p\\q\\r.txt"_s, {}, 5}});
    QCOMPARE(w.prepare(plan, picture), 6);
    QCOMPARE(snapshot(dir.path()),
             (QStringList{u"b.txt: "_s + QString::fromLatin1(picture.toHex()), u"docs/"_s,
                          u"docs/a.txt: "_s + QString::fromLatin1(picture.toHex()), u"p/"_s,
                          u"p/q/"_s, u"p/q/r.txt: "_s + QString::fromLatin1(picture.toHex())}));
}

void tst_FileRules::prepareSkipsAMissingParent()
{
    QTemporaryDir dir;
    const filetask::Workspace w(dir.path());
    const auto plan = filetask::preparationPlan(
        {{u"t"_s, u"新建"_s, u"x\\a.txt|y\\z\\|b.txt"_s, QString(), {}, 5}});
    QCOMPARE(w.prepare(plan, "pic"), 1);
    QCOMPARE(snapshot(dir.path()), QStringList{u"b.txt: 706963"_s});
}

void tst_FileRules::prepareAgainRewritesListedFilesOnly()
{
    QTemporaryDir dir;
    const filetask::Workspace w(dir.path());
    const auto plan = filetask::preparationPlan(
        {{u"t"_s, u"复制"_s, u"docs\\|docs\\a.txt"_s, u"b.txt"_s, {}, 5}});
    QCOMPARE(w.prepare(plan, "pic"), 3);
    // The student's work of an earlier run.
    make(dir.path(), u"docs\\a.txt"_s, "changed");
    make(dir.path(), u"b.txt"_s, "changed");
    make(dir.path(), u"docs\\mine.txt"_s, "mine");
    make(dir.path(), u"new\\"_s);
    // The folder exists already and is passed over; the files are written afresh.
    QCOMPARE(w.prepare(plan, "pic"), 2);
    // Only the two listed files are back to the picture (706963). mine.txt still holds "mine"
    // (6d696e65) and new/ is still there, as preparing removes nothing.
    QCOMPARE(snapshot(dir.path()),
             (QStringList{u"b.txt: 706963"_s, u"docs/"_s, u"docs/a.txt: 706963"_s,
                          u"docs/mine.txt: 6d696e65"_s, u"new/"_s}));
}

void tst_FileRules::prepareMatchesNamesWithoutCase()
{
    QTemporaryDir dir;
    make(dir.path(), u"DOCS\\A.TXT"_s, "old");
    const filetask::Workspace w(dir.path());
    const auto plan = filetask::preparationPlan(
        {{u"t"_s, u"新建"_s, u"docs\\|docs\\a.txt|Docs\\b.txt"_s, QString(), {}, 5}});
    QCOMPARE(w.prepare(plan, "pic"), 2);
    QCOMPARE(snapshot(dir.path()),
             (QStringList{u"DOCS/"_s, u"DOCS/A.TXT: 706963"_s, u"DOCS/b.txt: 706963"_s}));
}

void tst_FileRules::unsafeEntriesLeaveTheParentAlone()
{
    QTemporaryDir parent;
    // The work folder lies one level down, so that a snapshot of its parent shows anything that
    // leaves it: a new file beside it or a changed outside.txt.
    make(parent.path(), u"outside.txt"_s, "keep");
    make(parent.path(), u"work\\"_s);
    const QString work = parent.filePath(u"work"_s);
    const QStringList before = snapshot(parent.path());

    const QString unsafe = u"..\\evil.txt|\\abs.txt|..\\|a\\..\\..\\b.txt|..\\outside.txt|"
                           u"c:\\x.txt|c:y.txt|...\\z.txt"_s;
    // Starts with an absolute path into the parent. The eight entries above and these four stay
    // below the limit of ten, so none is dropped merely for its place in the list.
    const QString more = parent.filePath(u"abs2.txt"_s) + u"|/tmp\\|x: y\\| \\w.txt"_s;
    const filetask::Workspace w(work);
    // The two lists change places in the second task, so that the other-files and the old-files
    // list both meet every entry.
    const auto plan = filetask::preparationPlan(
        {{u"t"_s, u"新建"_s, unsafe, more, {}, 5}, {u"t"_s, u"新建"_s, more, unsafe, {}, 5}});
    QVERIFY(plan.isEmpty());
    QCOMPARE(w.prepare(plan, "pic"), 0);
    // Even when asked directly, nothing is made for such names.
    QVERIFY(!w.writeFile(filetask::entryParts(u"..\\evil.txt"_s), "pic"));
    QCOMPARE(snapshot(parent.path()), before);

    for (const QString& e : unsafe.split(u'|') + more.split(u'|')) {
        // Outside is an answer of its own, apart from "not there": a delete task scores for what
        // is gone, and a refused name must not earn that.
        QCOMPARE(w.find(e, false), Presence::Outside);
        QCOMPARE(w.find(e, true), Presence::Outside);
    }
}

void tst_FileRules::linksAreNotFollowedOut()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links of the file system");
#else
    QTemporaryDir parent;
    make(parent.path(), u"outside.txt"_s, "keep");
    make(parent.path(), u"elsewhere\\inner.txt"_s, "keep");
    make(parent.path(), u"work\\real\\f.txt"_s, "inside");
    const QString work = parent.filePath(u"work"_s);
    // link() takes the target first and the name of the new link second.
    QVERIFY(QFile::link(parent.filePath(u"elsewhere"_s), work + u"/away"_s));
    QVERIFY(QFile::link(parent.filePath(u"outside.txt"_s), work + u"/trap.txt"_s));
    // The target does not exist. Writing through this link would create nothing.txt in the parent,
    // so a missing target is no reason to let it pass.
    QVERIFY(QFile::link(parent.filePath(u"nothing.txt"_s), work + u"/dangling.txt"_s));
    QVERIFY(QFile::link(work + u"/real"_s, work + u"/alias"_s));
    const QStringList before = snapshot(parent.path());

    const filetask::Workspace w(work);
    const auto plan =
        filetask::preparationPlan({{u"t"_s,
                                    u"新建"_s,
                                    u"away\\inner.txt|away\\sub\\|trap.txt|dangling.txt"_s,
                                    u"Away\\new.txt|TRAP.TXT"_s,
                                    {},
                                    5}});
    QCOMPARE(plan.size(), 6);
    QCOMPARE(w.prepare(plan, "pic"), 0);
    QCOMPARE(snapshot(parent.path()), before);

    QCOMPARE(w.find(u"away\\inner.txt"_s, false), Presence::Outside);
    QCOMPARE(w.find(u"away\\"_s, true), Presence::Outside);
    QCOMPARE(w.find(u"trap.txt"_s, false), Presence::Outside);
    QCOMPARE(w.find(u"dangling.txt"_s, false), Presence::Outside);
    // A link that stays inside is a way like any other.
    QCOMPARE(w.find(u"alias\\F.TXT"_s, false), Presence::Present);
    // The listing the service grades finds each the same way, and reads nothing outside.
    const filetask::Probe listed = listedProbe(work);
    for (const auto& [entry, folder] : {std::pair{u"away\\inner.txt"_s, false},
                                        {u"away\\"_s, true},
                                        {u"trap.txt"_s, false},
                                        {u"dangling.txt"_s, false},
                                        {u"alias\\F.TXT"_s, false},
                                        {u"real\\f.txt"_s, false}})
        QCOMPARE(listed(entry, folder), w.find(entry, folder));
    // Written through the link and read back from the folder behind it, which shows where the file
    // really landed.
    QVERIFY(w.writeFile(filetask::entryParts(u"alias\\g.txt"_s), "pic"));
    QCOMPARE(readAll(work + u"/real/g.txt"_s), QByteArray("pic"));
#endif
}

void tst_FileRules::grade_data()
{
    // `there` is what the student left in the work folder, in the form make() takes. `lines` and
    // `points` are the exact report and score expected for it.
    QTest::addColumn<filetask::WinTask>("task");
    QTest::addColumn<QStringList>("there");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("points");

    const QString ok = u"   建立成功:   "_s, notOk = u"   未建成功:   "_s;
    auto pts = [](int p) { return u"   积分:   %1分"_s.arg(p); };

    // An entry is worth 10 / 3 = 3 points in whole numbers. Two of the three are there, so the
    // score is 2 x 3 = 6.
    QTest::newRow("create: 10 over 3 entries")
        << task(u"新建"_s, {}, u"a.txt|b.txt|c\\"_s, 10) << QStringList{u"a.txt"_s, u"c\\"_s}
        << QStringList{ok + u"a.txt"_s, notOk + u"b.txt"_s, ok + u"c\\"_s, pts(6)} << 6;
    QTest::newRow("create: all") << task(u"新建"_s, {}, u"x.txt|y\\"_s, 10)
                                 << QStringList{u"x.txt"_s, u"y\\"_s}
                                 << QStringList{ok + u"x.txt"_s, ok + u"y\\"_s, pts(10)} << 10;
    // The kinds are swapped on disk: x.txt is a folder and y a file. The right name alone earns
    // nothing.
    QTest::newRow("create: folder where a file is wanted")
        << task(u"新建"_s, {}, u"x.txt|y\\"_s, 10) << QStringList{u"x.txt\\"_s, u"y"_s}
        << QStringList{notOk + u"x.txt"_s, notOk + u"y\\"_s, pts(0)} << 0;
    QTest::newRow("create: letter case does not matter")
        << task(u"新建"_s, {}, u"a.txt|docs\\b.txt"_s, 4)
        << QStringList{u"A.TXT"_s, u"Docs\\B.txt"_s}
        << QStringList{ok + u"a.txt"_s, ok + u"docs\\b.txt"_s, pts(4)} << 4;
    // b.txt is on disk but stands behind the empty entry, so it is neither reported nor counted in
    // the division; a.txt alone earns all 10.
    QTest::newRow("create: empty entry in the middle")
        << task(u"新建"_s, {}, u"a.txt||b.txt"_s, 10) << QStringList{u"a.txt"_s, u"b.txt"_s}
        << QStringList{ok + u"a.txt"_s, pts(10)} << 10;
    QStringList eleven, elevenThere, elevenLines;
    for (int i = 1; i <= 11; ++i) {
        eleven << u"f%1.txt"_s.arg(i);
        elevenThere << u"f%1.txt"_s.arg(i);
        if (i <= 10)
            elevenLines << ok + u"f%1.txt"_s.arg(i);
    }
    // 25 / 10 = 2 points an entry, and ten of them make 20: the division comes first and its
    // remainder is lost. The eleventh file, though present, adds neither a line nor points.
    QTest::newRow("create: eleven entries count ten")
        << task(u"新建"_s, {}, eleven.join(u'|'), 25) << elevenThere << (elevenLines << pts(20))
        << 20;
    // "..\work\a.txt" would lead back to a file that is really there, yet the entry fails by its
    // form.
    QTest::newRow("create: unsafe entries fail")
        << task(u"新建"_s, {}, u"..\\work\\a.txt|c:\\a.txt"_s, 10) << QStringList{u"a.txt"_s}
        << QStringList{notOk + u"..\\work\\a.txt"_s, notOk + u"c:\\a.txt"_s, pts(0)} << 0;

    // A copy needs the new entry there and the old one still in place.
    QTest::newRow("copy: file") << task(u"复制"_s, u"a.txt"_s, u"b\\a.txt"_s, 8)
                                << QStringList{u"a.txt"_s, u"b\\a.txt"_s}
                                << QStringList{u"   复制成功:   a.txt--->b\\a.txt"_s, pts(8)} << 8;
    QTest::newRow("copy: source moved away")
        << task(u"复制"_s, u"a.txt"_s, u"b\\a.txt"_s, 8) << QStringList{u"b\\a.txt"_s}
        << QStringList{u"   未复制成功2:   a.txt"_s, pts(0)} << 0;
    QTest::newRow("copy: folder") << task(u"复制"_s, u"d\\"_s, u"e\\d\\"_s, 6)
                                  << QStringList{u"d\\"_s, u"e\\d\\"_s}
                                  << QStringList{u"   复制成功:   d\\--->e\\d\\"_s, pts(6)} << 6;
    QTest::newRow("copy: folder not copied")
        << task(u"复制"_s, u"d\\"_s, u"e\\d\\"_s, 6) << QStringList{u"d\\"_s}
        << QStringList{u"   未复制成功1:   d\\"_s, pts(0)} << 0;
    QTest::newRow("copy: more new entries than old")
        << task(u"复制"_s, u"a.txt"_s, u"x.txt|y\\"_s, 10)
        << QStringList{u"a.txt"_s, u"x.txt"_s, u"y\\"_s}
        << QStringList{u"   复制成功:   a.txt--->x.txt"_s, u"   未复制成功1:   y\\"_s, pts(5)} << 5;
    // One new entry makes one pair worth all 10; b.txt has no partner and leaves no line.
    QTest::newRow("copy: more old entries than new")
        << task(u"复制"_s, u"a.txt|b.txt"_s, u"x.txt"_s, 10) << QStringList{u"a.txt"_s, u"x.txt"_s}
        << QStringList{u"   复制成功:   a.txt--->x.txt"_s, pts(10)} << 10;

    // A move needs the old entry gone as well as the new one there. The arrow has one dash more
    // for a file than for a folder, and the texts are compared exactly.
    QTest::newRow("move: file") << task(u"移动"_s, u"a.txt"_s, u"b\\a.txt"_s, 5)
                                << QStringList{u"b\\a.txt"_s}
                                << QStringList{u"   移动成功:   a.txt---->b\\a.txt"_s, pts(5)} << 5;
    QTest::newRow("move: file copied, not moved")
        << task(u"移动"_s, u"a.txt"_s, u"b\\a.txt"_s, 5) << QStringList{u"a.txt"_s, u"b\\a.txt"_s}
        << QStringList{u"   未移动成功2:   a.txt"_s, pts(0)} << 0;
    QTest::newRow("move: folder") << task(u"移动"_s, u"d\\"_s, u"e\\d\\"_s, 5)
                                  << QStringList{u"e\\d\\"_s}
                                  << QStringList{u"   移动成功:   d\\--->e\\d\\"_s, pts(5)} << 5;
    QTest::newRow("move: folder still there")
        << task(u"移动"_s, u"d\\"_s, u"e\\d\\"_s, 5) << QStringList{u"d\\"_s, u"e\\d\\"_s}
        << QStringList{u"   未移动成功1:   d\\"_s, pts(0)} << 0;
    // An old entry that leads outside does not pass for gone, so b.txt being there is not enough.
    QTest::newRow("move: unsafe source fails")
        << task(u"移动"_s, u"..\\a.txt"_s, u"b.txt"_s, 5) << QStringList{u"b.txt"_s}
        << QStringList{u"   未移动成功2:   ..\\a.txt"_s, pts(0)} << 0;

    QTest::newRow("rename: file") << task(u"改名"_s, u"a.txt"_s, u"b.txt"_s, 3)
                                  << QStringList{u"b.txt"_s}
                                  << QStringList{u"   改名成功:   a.txt---->b.txt"_s, pts(3)} << 3;
    QTest::newRow("rename: folder")
        << task(u"改名"_s, u"d\\"_s, u"e\\"_s, 3) << QStringList{u"e\\"_s}
        << QStringList{u"   改名成功:   d\\--->e\\"_s, pts(3)} << 3;
    QTest::newRow("rename: not done")
        << task(u"改名"_s, u"a.txt"_s, u"b.txt"_s, 3) << QStringList{u"a.txt"_s}
        << QStringList{u"   未改名成功:   a.txt"_s, pts(0)} << 0;
    // Renaming spreads the score over the old entries, unlike copying: 10 / 2 = 5 for a.txt, while
    // b.txt has no new name and fails.
    QTest::newRow("rename: more old entries than new")
        << task(u"改名"_s, u"a.txt|b.txt"_s, u"c.txt"_s, 10) << QStringList{u"c.txt"_s}
        << QStringList{u"   改名成功:   a.txt---->c.txt"_s, u"   未改名成功:   b.txt"_s, pts(5)}
        << 5;

    QTest::newRow("delete: done") << task(u"删除"_s, u"a.txt|d\\"_s, {}, 4)
                                  << QStringList{u"other.txt"_s}
                                  << QStringList{u"   删除成功:   a.txt"_s, u"   删除成功:   d\\"_s,
                                                 pts(4)}
                                  << 4;
    QTest::newRow("delete: left in place")
        << task(u"删除"_s, u"a.txt|d\\"_s, {}, 4) << QStringList{u"A.txt"_s, u"D\\"_s}
        << QStringList{u"   未删成功:   a.txt"_s, u"   未删成功:   d\\"_s, pts(0)} << 0;
    // Neither name exists in the empty work folder, but an entry that leads outside does not pass
    // for deleted.
    QTest::newRow("delete: unsafe entries fail")
        << task(u"删除"_s, u"..\\a.txt|\\b.txt"_s, {}, 4) << QStringList()
        << QStringList{u"   未删成功:   ..\\a.txt"_s, u"   未删成功:   \\b.txt"_s, pts(0)} << 0;

    const QString nothing = u"   本题没有列出要检查的文件或文件夹，不计分"_s;
    // Deleting reads the old-files list, so a.txt in the new-files list does not count. Without
    // entries there is nothing to divide the score by; this line and 0 points are given instead.
    QTest::newRow("delete: empty list") << task(u"删除"_s, {}, u"a.txt"_s, 10) << QStringList()
                                        << QStringList{nothing, pts(0)} << 0;
    QTest::newRow("create: empty first entry")
        << task(u"新建"_s, {}, u"|a.txt"_s, 10) << QStringList{u"a.txt"_s}
        << QStringList{nothing, pts(0)} << 0;
    // An unknown kind gives no lines at all, not even the one with the points. The kind is
    // compared exactly: in the next row a closing blank is enough to make it unknown.
    QTest::newRow("unknown kind") << task(u"拷贝"_s, u"a.txt"_s, u"b.txt"_s, 10)
                                  << QStringList{u"a.txt"_s, u"b.txt"_s} << QStringList() << 0;
    QTest::newRow("kind with a blank")
        << task(u"新建 "_s, {}, u"b.txt"_s, 10) << QStringList{u"b.txt"_s} << QStringList() << 0;
}

void tst_FileRules::grade()
{
    QFETCH(filetask::WinTask, task);
    QFETCH(QStringList, there);
    QFETCH(QStringList, lines);
    QFETCH(int, points);

    QTemporaryDir parent;
    make(parent.path(), u"work\\"_s);
    // Beside the work folder: an entry that leaves it must not find these.
    make(parent.path(), u"a.txt"_s);
    make(parent.path(), u"b.txt"_s);
    const QString work = parent.filePath(u"work"_s);
    for (const QString& e : std::as_const(there))
        make(work, e);
    const filetask::Workspace w(work);
    const filetask::TaskGrade g = filetask::gradeTask(task, probeOf(w));
    QCOMPARE(g.lines, lines);
    QCOMPARE(g.points, points);
    // The service grades the folder's listing: the same result.
    const filetask::TaskGrade listed = filetask::gradeTask(task, listedProbe(work));
    QCOMPARE(listed.lines, lines);
    QCOMPARE(listed.points, points);
}

void tst_FileRules::gradeAllHasHeadingsAndTotal()
{
    QTemporaryDir dir;
    make(dir.path(), u"a.txt"_s);
    const filetask::Workspace w(dir.path());
    // The first and the third task want opposite things of a.txt, so the one file on disk earns 10
    // for the first and 0 for the third.
    const QList<filetask::WinTask> tasks{
        {u"建立文件 a.txt"_s, u"新建"_s, {}, {}, u"a.txt"_s, 10},
        {u"不知道的题"_s, u"其它"_s, {}, u"a.txt"_s, u"a.txt"_s, 10},
        {u"删除 a.txt"_s, u"删除"_s, {}, u"a.txt"_s, {}, 7},
    };
    const filetask::Grading g = filetask::gradeAll(tasks, probeOf(w));
    QCOMPARE(g.total, 10);
    QCOMPARE(filetask::gradeAll(tasks, listedProbe(dir.path())).lines, g.lines);
    // A task brings two blank lines, its heading, one blank line and its own lines. The second has
    // no lines of its own, hence the three blanks before the third heading. Two blanks also
    // precede the total.
    const QStringList expected{
        {},
        {},
        u"第1题:  建立文件 a.txt"_s,
        {},
        u"   建立成功:   a.txt"_s,
        u"   积分:   10分"_s,
        {},
        {},
        u"第2题:  不知道的题"_s,
        {},
        {},
        {},
        u"第3题:  删除 a.txt"_s,
        {},
        u"   未删成功:   a.txt"_s,
        u"   积分:   0分"_s,
        {},
        {},
        u"Windows 操作考试，你的总得分：  10分"_s,
    };
    QCOMPARE(g.lines, expected);
}

void tst_FileRules::missingFolderFailsAllButDeletes()
{
    QTemporaryDir parent;
    const filetask::Workspace w(parent.filePath(u"nobody"_s));
    const QList<filetask::WinTask> tasks{
        task(u"新建"_s, {}, u"a.txt"_s, 5),         task(u"复制"_s, u"a.txt"_s, u"b.txt"_s, 5),
        task(u"移动"_s, u"a.txt"_s, u"b.txt"_s, 5), task(u"改名"_s, u"a.txt"_s, u"b.txt"_s, 5),
        task(u"删除"_s, u"a.txt|d\\"_s, {}, 6),
    };
    // Being absent is what a delete asks for: 6 / 2 = 3 points each for a.txt and d\. The other
    // four kinds need something to be there.
    QCOMPARE(filetask::gradeAll(tasks, probeOf(w)).total, 6);
    QVERIFY(filetask::listWorkFolder(parent.filePath(u"nobody"_s)).isEmpty());
    QCOMPARE(filetask::gradeAll(tasks, listedProbe(parent.filePath(u"nobody"_s))).total, 6);
    // Neither grading nor listing may create the folder as a side effect.
    QVERIFY(!QFileInfo::exists(parent.filePath(u"nobody"_s)));
}

// What a student could send instead of his folder's listing: each is refused with a reason.
void tst_FileRules::listingRefused_data()
{
    QTest::addColumn<QJsonValue>("listing");
    auto one = [](const QJsonObject& e) { return QJsonValue(QJsonArray{e}); };
    // Builds an entry that is sound apart from its path, so that a bad path is the cause of the
    // refusal.
    auto file = [](const QString& path) {
        return QJsonObject{{u"path"_s, path}, {u"folder"_s, false}, {u"size"_s, 1}};
    };
    QTest::newRow("climbs out") << one(file(u"../secret.txt"_s));
    QTest::newRow("climbs out below") << one(file(u"docs/../../x.txt"_s));
    QTest::newRow("absolute") << one(file(u"/etc/passwd"_s));
    QTest::newRow("drive") << one(file(u"c:/windows/a.txt"_s));
    // Listings part their folders with "/"; the "\" of the task entries is refused here even
    // though this path would stay inside.
    QTest::newRow("backslash") << one(file(u"docs\\a.txt"_s));
    QTest::newRow("empty part") << one(file(u"docs//a.txt"_s));
    QTest::newRow("no path") << one(QJsonObject{{u"folder"_s, true}});
    QTest::newRow("negative size") << one(QJsonObject{{u"path"_s, u"a"_s}, {u"size"_s, -5}});
    QTest::newRow("not a digest")
        << one(QJsonObject{{u"path"_s, u"a"_s}, {u"sha256"_s, u"' or 1=1 --"_s}});
    QTest::newRow("twice") << QJsonValue(QJsonArray{file(u"a.txt"_s), file(u"a.txt"_s)});
    QTest::newRow("not a list") << QJsonValue(u"a.txt"_s);
    // The names all differ, so that the number of entries is refused and not a repeated path.
    QJsonArray many;
    for (int i = 0; i < 100000; ++i)
        many.append(file(u"f%1.txt"_s.arg(i)));
    QTest::newRow("100,000 entries") << QJsonValue(many);
}

void tst_FileRules::listingRefused()
{
    QFETCH(QJsonValue, listing);
    QString error = u"unset"_s;
    // A refusal gives back nothing, not the entries read so far: in the row "twice" the first
    // a.txt would be fine by itself.
    QVERIFY(filetask::listingFrom(listing, &error).isEmpty());
    QVERIFY2(!error.isEmpty(), "refused without a reason");
}

void tst_FileRules::listingOfAFolder()
{
    QTemporaryDir dir;
    make(dir.path(), u"docs\\sub\\"_s);
    make(dir.path(), u"docs\\a.txt"_s, "abc");
    // One byte more than the size up to which files are hashed, so it is listed without a digest.
    make(dir.path(), u"b.bin"_s, QByteArray(int(filetask::kHashedBytes) + 1, 'x'));
    const filetask::Listing l = filetask::listWorkFolder(dir.path());
    QStringList paths;
    for (const filetask::ListedEntry& e : l)
        paths << e.path + (e.folder ? u"/"_s : QString());
    paths.sort();
    QCOMPARE(paths, (QStringList{u"b.bin"_s, u"docs/"_s, u"docs/a.txt"_s, u"docs/sub/"_s}));
    for (const filetask::ListedEntry& e : l) {
        if (e.path == u"docs/a.txt") {
            QCOMPARE(e.size, 3);
            QCOMPARE(e.sha256, QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex());
        }
        if (e.path == u"b.bin") // too large to read at the hand-in
            QVERIFY(e.sha256.isEmpty());
    }
    // The bytes are the 3 of a.txt and the kHashedBytes + 1 of b.bin. The folders are docs and
    // docs/sub; the work folder itself is not counted.
    QCOMPARE(filetask::listingSummary(l), u"2 个文件, 2 个文件夹, 共 %1 字节"_s.arg(
                                              filetask::kHashedBytes + 4));

    // A folder with more than the service takes is listed only so far: it is refused then,
    // not read to its end.
    for (int i = 0; i < filetask::kMaxListed + 10; ++i)
        make(dir.path(), u"many\\%1.txt"_s.arg(i), "");
    // One entry over the limit is enough for the receiver to see that there is too much; stopping
    // at exactly kMaxListed would look like a full but valid listing.
    QCOMPARE(filetask::listWorkFolder(dir.path()).size(), filetask::kMaxListed + 1);
}

// The reply as the service sends it: names in any case; never the expected results.
void tst_FileRules::taskSetFromTheServiceReply()
{
    // Inside the raw string "docs\\" is a JSON escape, so the parsed entry ends in a single
    // backslash.
    const QJsonObject reply = QJsonDocument::fromJson(R"({"tasks": [
            {"qtitle": "复制", "qtype": "复制", "score": 10},
            {"QTITLE": "删除", "QType": "删除", "Score": 5.0}],
            "prepare": ["docs\\", "a.txt", "b.txt"]})")
                                  .object();
    const filetask::TaskSet set = filetask::taskSetFromReply(reply);
    QCOMPARE(set.titles, (QStringList{u"复制"_s, u"删除"_s}));
    QCOMPARE(set.prepare, (QStringList{u"docs\\"_s, u"a.txt"_s, u"b.txt"_s}));
    QVERIFY(filetask::taskSetFromReply({}).titles.isEmpty());
    // What the service sends is what the old tasks' lists made at the start.
    const QList<filetask::WinTask> tasks{
        {u"复制"_s, u"复制"_s, u"docs\\"_s, u"a.txt"_s, u"docs\\a.txt"_s, 10},
        {u"删除"_s, u"删除"_s, {}, u"b.txt"_s, {}, 5}};
    QCOMPARE(filetask::preparationEntries(tasks), set.prepare);
}

void tst_FileRules::fileTestRequest()
{
    const filetask::Listing l{{u"a.txt"_s, false, false, 3, "00"}, {u"d"_s, true, false, 0, {}}};
    const QJsonObject body = filetask::fileTestRequest(u"42"_s, u"tok"_s, l);
    // The id goes in as text and must come out as a JSON number: toInteger() would give 0 for a
    // string.
    QCOMPARE(body.value(u"sid"_s).toInteger(), 42);
    QCOMPARE(body.value(u"token"_s).toString(), u"tok"_s);
    QCOMPARE(body.value(u"listing"_s).toArray().size(), 2);
    // The station sends what it found and no result; the points come from grading the listing.
    QVERIFY(!body.contains(u"score"_s));
}

// No widget is used, so a QCoreApplication is enough and the tests need no display.
QTEST_GUILESS_MAIN(tst_FileRules)
#include "tst_filerules.moc"
