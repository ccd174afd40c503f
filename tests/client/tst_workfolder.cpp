// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workfolder.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The one folder a student's name may stand for, and its removal that never leaves it.
class tst_WorkFolder : public QObject
{
    Q_OBJECT
private slots:
    void pathOfAName_data();
    void pathOfAName();
    void removalStaysInsideTheFolder_data();
    void removalStaysInsideTheFolder();
};

// An empty `folder` means that the name must be refused; the other rows give the one path that
// drive and name make together. A null and an empty QString compare equal, so either passes as
// refusal.
void tst_WorkFolder::pathOfAName_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");

    const QString drive = QStringLiteral("/home/lab/exam-d");
    QTest::newRow("a name") << drive << QStringLiteral("Wang") << drive + QStringLiteral("/Wang");
    QTest::newRow("a Chinese name")
        << drive << QString::fromUtf8("王小明") << drive + QString::fromUtf8("/王小明");
    QTest::newRow("blanks inside")
        << drive << QStringLiteral("Li Lei") << drive + QStringLiteral("/Li Lei");
    // Two dots are refused only as the whole name or next to a separator. A check that merely
    // looked for ".." anywhere would fail this row.
    QTest::newRow("dots inside") << drive << QStringLiteral("a..b")
                                 << drive + QStringLiteral("/a..b");
    // The separator must not be doubled: "/home/lab/exam-d/" and "Wang" give
    // "/home/lab/exam-d/Wang".
    QTest::newRow("drive with a final slash")
        << drive + u'/' << QStringLiteral("Wang") << drive + QStringLiteral("/Wang");
    QTest::newRow("empty") << drive << QString() << QString();
    QTest::newRow(".") << drive << QStringLiteral(".") << QString();
    QTest::newRow("..") << drive << QStringLiteral("..") << QString();
    QTest::newRow("a/b") << drive << QStringLiteral("a/b") << QString();
    QTest::newRow("../x") << drive << QStringLiteral("../x") << QString();
    // A backslash is refused on every platform, also on Linux, where it is an ordinary character
    // in a file name.
    QTest::newRow("a\\b") << drive << QStringLiteral("a\\b") << QString();
    QTest::newRow("..\\x") << drive << QStringLiteral("..\\x") << QString();
    QTest::newRow("drive colon") << drive << QStringLiteral("c:") << QString();
    QTest::newRow("tab") << drive << QStringLiteral("a\tb") << QString();
    QTest::newRow("newline") << drive << QStringLiteral("Wang\n") << QString();
    QTest::newRow("nul") << drive << QString(QChar(0)) + QStringLiteral("x") << QString();
    // Delete has code 0x7f, so a check for codes below 0x20 alone would let it through.
    QTest::newRow("delete") << drive << QStringLiteral("a") + QChar(0x7f) << QString();
    QTest::newRow("no drive") << QString() << QStringLiteral("Wang") << QString();
}

void tst_WorkFolder::pathOfAName()
{
    QFETCH(QString, drive);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    // The result may use the platform's own separators; turning them into slashes lets one table
    // of paths serve Windows and Linux.
    QCOMPARE(QDir::fromNativeSeparators(core::workFolder(drive, name)), folder);
}

// `folderGoes` says two things at once: that the name yields a path, and that nothing called Wang
// is left on the drive afterwards. The refused names all use the plain layout, so a real folder
// stands there that a wrong path could destroy.
void tst_WorkFolder::removalStaysInsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("folderGoes");

    // layouts: plain | link-inside | folder-is-link | dangling-link
    QTest::newRow("a folder with files and subfolders")
        << QStringLiteral("Wang") << QStringLiteral("plain") << true;
    QTest::newRow("a link inside to a folder outside")
        << QStringLiteral("Wang") << QStringLiteral("link-inside") << true;
    QTest::newRow("the folder is a link to a folder outside")
        << QStringLiteral("Wang") << QStringLiteral("folder-is-link") << true;
    QTest::newRow("the folder is a dangling link")
        << QStringLiteral("Wang") << QStringLiteral("dangling-link") << true;
    QTest::newRow("empty name") << QStringLiteral("") << QStringLiteral("plain") << false;
    QTest::newRow(".") << QStringLiteral(".") << QStringLiteral("plain") << false;
    QTest::newRow("..") << QStringLiteral("..") << QStringLiteral("plain") << false;
    QTest::newRow("a/b") << QStringLiteral("a/b") << QStringLiteral("plain") << false;
    QTest::newRow("a\\b") << QStringLiteral("a\\b") << QStringLiteral("plain") << false;
    // This differs from the existing folder's name only by a final tab. If the name were trimmed
    // instead of refused, Wang would be deleted and the row would fail.
    QTest::newRow("control character")
        << QStringLiteral("Wang\t") << QStringLiteral("plain") << false;
}

// Builds a drive and a folder beside it, swaps in links where the layout asks for them, then
// removes what the name leads to and checks what is left on both sides.
void tst_WorkFolder::removalStaysInsideTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, layout);
    QFETCH(bool, folderGoes);

    QTemporaryDir root;
    QDir top(root.path());
    QVERIFY(top.mkpath(QStringLiteral("drive/Wang/sub/deeper")));
    QVERIFY(top.mkpath(QStringLiteral("drive/Other")));
    // Together with the file b written into it below, this makes the refused name "a/b" lead to
    // something real, which would be lost if the separator were accepted.
    QVERIFY(top.mkpath(QStringLiteral("drive/a")));
    QVERIFY(top.mkpath(QStringLiteral("outside/kept")));
    const QString drive = top.filePath(QStringLiteral("drive"));
    const QString outside = top.filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(drive + QStringLiteral("/Wang/answer.txt"), "work"));
    QVERIFY(writeFile(drive + QStringLiteral("/Wang/sub/deeper/b.txt"), "work"));
    QVERIFY(writeFile(drive + QStringLiteral("/Other/c.txt"), "neighbour"));
    QVERIFY(writeFile(drive + QStringLiteral("/a/b"), "neighbour"));
    // Lost if an empty name or "." were taken for the drive itself; ".." would lead to the root
    // above and take the outside folder too.
    QVERIFY(writeFile(drive + QStringLiteral("/top.txt"), "drive"));
    QVERIFY(writeFile(outside + QStringLiteral("/precious.txt"), "keep"));
    QVERIFY(writeFile(outside + QStringLiteral("/kept/deep.txt"), "keep"));

    const QString wang = drive + QStringLiteral("/Wang");
    if (layout == u"link-inside") {
        // One link leads to a folder and one to a file. The removal has to delete the links
        // themselves without following either.
        MAKE_LINK_OR_SKIP(outside, wang + QStringLiteral("/shortcut"));
        MAKE_LINK_OR_SKIP(outside + QStringLiteral("/precious.txt"),
                          wang + QStringLiteral("/file-link"));
    } else if (layout == u"folder-is-link" || layout == u"dangling-link") {
        // The real folder has to go first, because the link takes over its name.
        QVERIFY(QDir(wang).removeRecursively());
        // Nothing ever creates "gone", so a link to it dangles.
        const QString target =
            layout == u"folder-is-link" ? outside : root.filePath(QStringLiteral("gone"));
        MAKE_LINK_OR_SKIP(target, wang);
    }

    const QString folder = core::workFolder(drive, name);
    QCOMPARE(folder.isEmpty(), !folderGoes);
    // An empty path never reaches the removal; for a refused name the checks below confirm that
    // the drive is as it was.
    if (!folder.isEmpty())
        QVERIFY(core::removeFolderTree(folder));

    // exists() follows links and is false for a dangling one, so isSymLink() is needed to notice a
    // link that was left behind.
    QCOMPARE(QFileInfo(wang).exists() || QFileInfo(wang).isSymLink(), !folderGoes);
    QVERIFY(QFile::exists(outside + QStringLiteral("/precious.txt")));
    QVERIFY(QFile::exists(outside + QStringLiteral("/kept/deep.txt")));
    QVERIFY(QFile::exists(drive + QStringLiteral("/Other/c.txt")));
    QVERIFY(QFile::exists(drive + QStringLiteral("/a/b")));
    QVERIFY(QFile::exists(drive + QStringLiteral("/top.txt")));
}

QTEST_GUILESS_MAIN(tst_WorkFolder)
#include "tst_workfolder.moc"
