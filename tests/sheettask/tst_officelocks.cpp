// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/officelocks.h"
#include "support/files.h"

#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

// Which office lock files block a hand-in: those of a workbook still open, not those that a
// crashed program left behind; and the window titles of spreadsheet programs.
class tst_OfficeLocks : public QObject
{
    Q_OBJECT
private slots:
    void readsLibreOfficeLocks_data();
    void readsLibreOfficeLocks();
    void locksOfOpenWorkbooksBlock_data();
    void locksOfOpenWorkbooksBlock();
    void windowListTopmostFirst();
    void windowTitles_data();
    void windowTitles();
    void spreadsheetWindows_data();
    void spreadsheetWindows();
};

void tst_OfficeLocks::readsLibreOfficeLocks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("systemUser");
    QTest::newRow("as LibreOffice 7.4 writes it")
        << QByteArray(",student,lab-07,13.12.2026 13:23,file:///home/student/.config/"
                      "libreoffice/4;")
        << true << u"lab-07"_s << u"student"_s;
    QTest::newRow("escaped separators")
        << QByteArray("Wang\\, Xiao,wx,pc\\;1,01.09.2026 08:00,file:///p;") << true << u"pc;1"_s
        << u"wx"_s;
    QTest::newRow("Chinese user name")
        << QByteArray("王小明,wxm,lab-01,01.09.2026 08:00,x;") << true << u"lab-01"_s << u"wxm"_s;
    QTest::newRow("too few fields")
        << QByteArray(",student,lab-07;") << false << QString() << QString();
    QTest::newRow("bad escape") << QByteArray("a\\b,c,d,e,f;") << false << QString() << QString();
    QTest::newRow("empty") << QByteArray() << false << QString() << QString();
}

void tst_OfficeLocks::readsLibreOfficeLocks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(QString, systemUser);
    const auto lock = core::platform::parseLibreOfficeLock(bytes);
    QCOMPARE(lock.has_value(), valid);
    if (lock) {
        QCOMPARE(lock->host, host);
        QCOMPARE(lock->systemUser, systemUser);
    }
}

void tst_OfficeLocks::locksOfOpenWorkbooksBlock_data()
{
    QTest::addColumn<QString>("lockName");
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<bool>("heldOpen"); // a program keeps the workbook open
    QTest::addColumn<bool>("blocks");
    const QByteArray here = ",student," + QSysInfo::machineHostName().toUtf8() +
                            ",13.12.2026 13:23,file:///home/student/.config/libreoffice/4;";
    const QByteArray there = ",student,another-machine,13.12.2026 13:23,file:///p;";
    QTest::newRow("LibreOffice, open here") << u".~lock.成绩表.xlsx#"_s << here << true << true;
    QTest::newRow("LibreOffice, left by a crash here")
        << u".~lock.成绩表.xlsx#"_s << here << false << false;
    QTest::newRow("LibreOffice, another machine's")
        << u".~lock.成绩表.xlsx#"_s << there << false << true;
    QTest::newRow("LibreOffice, unreadable lock, nobody has the workbook")
        << u".~lock.成绩表.xlsx#"_s << QByteArray("garbage") << false << false;
    QTest::newRow("Excel, open") << u"~$成绩表.xlsx"_s << QByteArray(162, '\0') << true << true;
    QTest::newRow("Excel, left behind")
        << u"~$成绩表.xlsx"_s << QByteArray(162, '\0') << false << false;
}

void tst_OfficeLocks::locksOfOpenWorkbooksBlock()
{
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
    QSKIP("this system does not tell which files are open");
#endif
    QFETCH(QString, lockName);
    QFETCH(QByteArray, lock);
    QFETCH(bool, heldOpen);
    QFETCH(bool, blocks);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"成绩表.xlsx"_s);
    QVERIFY(writeFile(book, "PK"));
    QVERIFY(writeFile(dir.filePath(lockName), lock));
#ifdef Q_OS_WIN
    // The office program keeps the workbook open and lets others only read it. The sharing
    // is checked per handle, so this process may play the office.
    HANDLE office = INVALID_HANDLE_VALUE;
    if (heldOpen) {
        office =
            CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(book).utf16()),
                        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(office != INVALID_HANDLE_VALUE);
    }
    QCOMPARE(core::platform::liveOfficeLock(book), blocks ? dir.filePath(lockName) : QString());
    if (office != INVALID_HANDLE_VALUE)
        CloseHandle(office);
#else
    // The office program: another process that keeps the workbook open.
    QProcess office;
    if (heldOpen) {
        office.start(u"/bin/sh"_s,
                     {u"-c"_s, u"exec 3<\"$1\"; echo ready; exec sleep 60"_s, u"sh"_s, book});
        QVERIFY(office.waitForReadyRead(10000));
    }
    QCOMPARE(core::platform::liveOfficeLock(book), blocks ? dir.filePath(lockName) : QString());
    if (heldOpen) {
        office.kill();
        office.waitForFinished(5000);
    }
#endif
}

void tst_OfficeLocks::windowListTopmostFirst()
{
    QCOMPARE(core::platform::parseStackingList(
                 "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x1e00007, 0x2200003, 0x40000a\n"),
             (QStringList{u"0x40000a"_s, u"0x2200003"_s, u"0x1e00007"_s}));
    QCOMPARE(core::platform::parseStackingList("_NET_CLIENT_LIST_STACKING:  not found.\n"),
             QStringList());
}

void tst_OfficeLocks::windowTitles_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("title");
    QTest::newRow("UTF-8 name")
        << QByteArray("_NET_WM_NAME(UTF8_STRING) = \"成绩表.xlsx - LibreOffice Calc\"\n"
                      "WM_NAME(STRING) = \"?.xlsx - LibreOffice Calc\"\n")
        << u"成绩表.xlsx - LibreOffice Calc"_s;
    QTest::newRow("only WM_NAME") << QByteArray("_NET_WM_NAME:  not found.\n"
                                                "WM_NAME(STRING) = \"Book1 - Microsoft Excel\"\n")
                                  << u"Book1 - Microsoft Excel"_s;
    QTest::newRow("escaped quote")
        << QByteArray("_NET_WM_NAME(UTF8_STRING) = \"a \\\"b\\\"\"\n") << u"a \"b\""_s;
    QTest::newRow("octal escapes")
        << QByteArray("_NET_WM_NAME(UTF8_STRING) = \"\\346\\210\\220 - Calc\"\n") << u"成 - Calc"_s;
    QTest::newRow("none") << QByteArray("_NET_WM_NAME:  not found.\nWM_NAME:  not found.\n")
                          << QString();
}

void tst_OfficeLocks::windowTitles()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, title);
    QCOMPARE(core::platform::parseWindowTitle(output), title);
}

void tst_OfficeLocks::spreadsheetWindows_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("found");
    QTest::newRow("Excel") << QStringList{u"文件管理器"_s, u"Book1 - Microsoft Excel"_s}
                           << u"Book1 - Microsoft Excel"_s;
    QTest::newRow("LibreOffice Calc")
        << QStringList{u"成绩表.xlsx - LibreOffice Calc"_s, u"Book1 - Microsoft Excel"_s}
        << u"成绩表.xlsx - LibreOffice Calc"_s;
    QTest::newRow("lower case does not count")
        << QStringList{u"notes about microsoft excel"_s, u"libreoffice calc help"_s} << QString();
    QTest::newRow("Writer is no spreadsheet")
        << QStringList{u"a.odt - LibreOffice Writer"_s} << QString();
    QTest::newRow("none") << QStringList() << QString();
}

void tst_OfficeLocks::spreadsheetWindows()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, found);
    QCOMPARE(core::platform::spreadsheetWindowTitle(titles), found);
}

QTEST_GUILESS_MAIN(tst_OfficeLocks)
#include "tst_officelocks.moc"
