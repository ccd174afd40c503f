// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/database.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/text.h"
#include "support/files.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

class tst_Settings : public QObject
{
    Q_OBJECT
private slots:
    void reader_data();
    void reader();
    void defaultsKeepTheOriginalConnection();
    void brokenFilesReadAsEmpty_data();
    void brokenFilesReadAsEmpty();
    void gbkFileFromAWindowsLab();
    void pathOverride();
    void drives();
    void timeouts_data();
    void timeouts();
};

// Each row is one rule of the INI dialect: the raw bytes of a file, the section and key to look
// up, and the value that must come back. A change to the parser that breaks a rule fails under
// that row's name.
void tst_Settings::reader_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[Server]\nDataServer=lab-srv\n") << "Server"
                           << "DataServer"
                           << "lab-srv";
    QTest::newRow("names without case") << QByteArray("[sErVeR]\nCLASSROOM=机房1\n") << "Server"
                                        << "classroom"
                                        << "机房1";
    QTest::newRow("blanks trimmed")
        << QByteArray("  [ Server ]  \n  classroom  =   lab 2   \n") << "Server"
        << "classroom"
        << "lab 2";
    // Blanks around a bare value are trimmed, so quotes are the way to keep them: a password may
    // begin or end with a blank. The semicolon inside stays part of the value and starts no
    // comment.
    QTest::newRow("quotes removed") << QByteArray("[Server]\nPassword=\"  p;w=1 \"\n") << "Server"
                                    << "Password"
                                    << "  p;w=1 ";
    // Quotes come off as a pair. One without its partner belongs to the value, so a password that
    // begins with a quote survives.
    QTest::newRow("lone quote kept") << QByteArray("[Server]\nPassword=\"abc\n") << "Server"
                                     << "Password"
                                     << "\"abc";
    QTest::newRow("empty value") << QByteArray("[Server]\nPassword=\n") << "Server"
                                 << "Password"
                                 << "";
    // A key that is absent and a key with nothing after the equals sign both give an empty string,
    // so a caller of value() cannot tell the two apart.
    QTest::newRow("missing key") << QByteArray("[Server]\nDataServer=x\n") << "Server"
                                 << "Password"
                                 << "";
    QTest::newRow("key in other section")
        << QByteArray("[Other]\nPassword=x\n[Server]\n") << "Server"
        << "Password"
        << "";
    // The two keys differ only in case and therefore count as the same name; the earlier line
    // wins.
    QTest::newRow("first of duplicates")
        << QByteArray("[Server]\nclassroom=a\nClassroom=b\n") << "Server"
        << "classroom"
        << "a";
    QTest::newRow("CRLF lines") << QByteArray("[Server]\r\nclassroom=lab\r\n") << "Server"
                                << "classroom"
                                << "lab";
    QTest::newRow("comment line") << QByteArray("[Server]\n;classroom=old\nclassroom=new\n")
                                  << "Server"
                                  << "classroom"
                                  << "new";
    // Only the first equals sign separates key from value; later ones are data, as in a=b.
    QTest::newRow("value with equals") << QByteArray("[Server]\nPassword=a=b\n") << "Server"
                                       << "Password"
                                       << "a=b";
    // The three mark bytes stand directly before the bracket. Left in place they would be part of
    // the first line, and [Server] would not be seen as a section.
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[Server]\nclassroom=x\n") << "Server"
                                << "classroom"
                                << "x";
    // A key above the first header belongs to no section and must not leak into the one that
    // follows.
    QTest::newRow("line before any section")
        << QByteArray("classroom=stray\n[Server]\n") << "Server"
        << "classroom"
        << "";
}

void tst_Settings::reader()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(core::IniFile::parse(file).value(section, key), expected);
}

void tst_Settings::defaultsKeepTheOriginalConnection()
{
    // No driver, database, user or port is named here, so these comparisons pin the values an
    // older file relies on without saying so. Changing a default would send such a room to another
    // server or login.
    const core::Settings s = core::Settings::fromIni(
        core::IniFile::parse("[Server]\nDataServer=srv\nPassword=\nclassroom=lab\n"));
    QCOMPARE(s.backend(), core::Backend::SqlServer);
    QCOMPARE(s.database, QStringLiteral("newtest"));
    QCOMPARE(s.user, QStringLiteral("sa"));
    QCOMPARE(s.password, QString());
    QCOMPARE(s.port, QString());
    QCOMPARE(s.odbcDriver, QStringLiteral("FreeTDS"));

    // Section and driver names are matched without case, and the port is kept as trimmed text. A
    // driver that is not known gives Unknown instead of falling back to SQL Server, so a misspelt
    // name does not quietly select the default.
    const core::Settings pg = core::Settings::fromIni(
        core::IniFile::parse("[server]\ndriver=PostgreSQL\nport= 5433 \nuser=exam\n"));
    QCOMPARE(pg.backend(), core::Backend::Postgres);
    QCOMPARE(pg.port, QStringLiteral("5433"));
    QCOMPARE(pg.user, QStringLiteral("exam"));
    QCOMPARE(core::Settings::fromIni(core::IniFile::parse("[Server]\nDriver=oracle\n")).backend(),
             core::Backend::Unknown);
}

void tst_Settings::brokenFilesReadAsEmpty_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray();
    // The length is passed because the data holds zero bytes; without it the array would end at
    // the first one and the row would test empty input.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x00[\x01\x02=\x03\n\x00", 12);
    // Three faults in one file: a header without its bracket, a line without an equals sign and a
    // value without a name. None may produce a setting.
    QTest::newRow("unclosed section") << QByteArray("[Server\nclassroom\n=x\n");
    QTest::newRow("only equals") << QByteArray("[Server]\n=\n==\n");
    // FF FE marks little-endian UTF-16, and the next two bytes form D800, the first half of a
    // surrogate pair with no second half.
    QTest::newRow("invalid UTF-16") << QByteArray("\xFF\xFE\x00\xD8", 4);
}

void tst_Settings::brokenFilesReadAsEmpty()
{
    QFETCH(QByteArray, file);
    const core::Settings s = core::Settings::fromIni(core::IniFile::parse(file));
    QCOMPARE(s.classroom, QString());
    QCOMPARE(s.dataServer, QString());
    QCOMPARE(s.password, QString());

    // The folder exists but the file does not: loading gives empty settings, just as parsing
    // nothing does.
    QTemporaryDir dir;
    QCOMPARE(core::Settings::fromFile(dir.filePath(QStringLiteral("missing.ini"))).classroom,
             QString());
    // A folder where the file should be cannot be read either.
    QCOMPARE(core::Settings::fromFile(dir.path()).classroom, QString());
}

void tst_Settings::gbkFileFromAWindowsLab()
{
    // Notepad on a Chinese Windows saves the file in GBK.
    QVERIFY(core::haveGbk());
    // The comment line puts Chinese bytes ahead of the first header, so the encoding has to be
    // settled for the whole file and not only for the values.
    const QByteArray bytes = core::toGbk(
        QStringLiteral("; 机房设置\r\n[Server]\r\nDataServer=教师机\r\nclassroom=一号机房\r\n"));
    const core::Settings s = core::Settings::fromIni(core::IniFile::parse(bytes));
    QCOMPARE(s.dataServer, QStringLiteral("教师机"));
    QCOMPARE(s.classroom, QStringLiteral("一号机房"));

    // WriteBom puts the byte order mark in front, which tells the reader that this is UTF-16. The
    // lookup below also swaps the case of both names.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wide = utf16.encode(QStringLiteral("[Server]\r\nclassroom=二号机房\r\n"));
    QCOMPARE(
        core::IniFile::parse(wide).value(QStringLiteral("server"), QStringLiteral("CLASSROOM")),
        QStringLiteral("二号机房"));
}

void tst_Settings::pathOverride()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lab.ini"));
    QVERIFY(writeFile(path, "[Server]\nclassroom=from-env\n"));
    // While the variable is set it decides both defaultPath() and what load() reads. It is removed
    // again before the built-in locations are compared, since it would hide them.
    qputenv("TANDREL_INI", QFile::encodeName(path));
    QCOMPARE(core::Settings::defaultPath(), path);
    QCOMPARE(core::Settings::load().classroom, QStringLiteral("from-env"));
    qunsetenv("TANDREL_INI");
#ifdef Q_OS_WIN
    // The lab's own file in the Windows folder when it is there; else the installer's.
    const QString lab = QStringLiteral("c:\\windows\\tandrel.ini");
    // Remembers whether the machine has a real settings file. Only a file made by this test is
    // deleted afterwards, and where the Windows folder cannot be written the last comparison is
    // left out.
    const bool had = QFileInfo::exists(lab);
    if (!had)
        QCOMPARE(core::Settings::defaultPath(),
                 qEnvironmentVariable("ProgramData") + QStringLiteral("\\Tandrel\\tandrel.ini"));
    if (had || QFile(lab).open(QIODevice::WriteOnly)) {
        QCOMPARE(core::Settings::defaultPath(), lab);
        if (!had)
            QFile::remove(lab);
    }
#else
    QCOMPARE(core::Settings::defaultPath(), QStringLiteral("/etc/tandrel.ini"));
#endif
}

void tst_Settings::drives()
{
    // Drive letters are stored in lower case, so "D" and the later "d" are one entry and the first
    // keeps its folder. That leaves two entries from three lines; the blank inside "/srv/exam d"
    // stays.
    const core::Settings s = core::Settings::fromIni(core::IniFile::parse(
        "[Server]\nclassroom=x\n[Drives]\nD = /srv/exam d\ne=\"/mnt/e\"\nd=/ignored\n"));
    QCOMPARE(s.drives.value(QStringLiteral("d")), QStringLiteral("/srv/exam d"));
    QCOMPARE(s.drives.value(QStringLiteral("e")), QStringLiteral("/mnt/e"));
    QCOMPARE(s.drives.size(), 2);

    using core::platform::driveFolder;
    QCOMPARE(driveFolder(s, QStringLiteral("D:")), QStringLiteral("/srv/exam d"));
#ifdef Q_OS_WIN
    // A letter the settings do not name is the machine's own drive.
    QCOMPARE(driveFolder(s, QStringLiteral("F:")), QStringLiteral("f:\\"));
#else
    // Without drive letters on the system, one that the settings do not name maps to a folder in
    // the user's home, so "f:" becomes exam-f there.
    QCOMPARE(driveFolder(s, QStringLiteral("f:")), QDir::home().filePath(QStringLiteral("exam-f")));
#endif
    // The answer is empty for a parent folder, for a drive with a path behind it and for no name
    // at all. Callers must check for that before they build a path on it.
    QCOMPARE(core::platform::driveFolder(s, QStringLiteral("..")), QString());
    QCOMPARE(core::platform::driveFolder(s, QStringLiteral("d:/x")), QString());
    QCOMPARE(core::platform::driveFolder(s, QString()), QString());
}

void tst_Settings::timeouts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QString>("odbc");
    // One set of timeouts feeds both drivers in different units. PostgreSQL takes the user timeout
    // in milliseconds and the others in seconds, while ODBC gets seconds throughout, so 6000
    // becomes 6.
    QTest::newRow("defaults") << QByteArray("[Server]\nDriver=postgres\n")
                              << "connect_timeout=5;keepalives=1;keepalives_idle=5;"
                                 "keepalives_interval=3;keepalives_count=3;tcp_user_timeout=6000"
                              << "SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=6";
    // 7500 ms is no whole number of seconds and is expected as 8 for ODBC, so the conversion must
    // not simply cut off the fraction, which would give 7.
    QTest::newRow("every key")
        << QByteArray("[Server]\nConnectTimeout=3\nKeepAliveIdle=4\nKeepAliveInterval=2\n"
                      "KeepAliveCount=5\nTcpUserTimeout=7500\n")
        << "connect_timeout=3;keepalives=1;keepalives_idle=4;keepalives_interval=2;"
           "keepalives_count=5;tcp_user_timeout=7500"
        << "SQL_ATTR_LOGIN_TIMEOUT=3;SQL_ATTR_CONNECTION_TIMEOUT=8";
    QTest::newRow("names without case, blanks, quotes")
        << QByteArray("[server]\nconnecttimeout = 8 \ntcpusertimeout=\"9000\"\n")
        << "connect_timeout=8;keepalives=1;keepalives_idle=5;keepalives_interval=3;"
           "keepalives_count=3;tcp_user_timeout=9000"
        << "SQL_ATTR_LOGIN_TIMEOUT=8;SQL_ATTR_CONNECTION_TIMEOUT=9";
    // A value the drivers would read as "wait for ever", or not at all, keeps the default.
    QTest::newRow("out of range or not numbers")
        << QByteArray("[Server]\nConnectTimeout=0\nKeepAliveIdle=-1\nKeepAliveInterval=3s\n"
                      "KeepAliveCount=\nTcpUserTimeout=0\n")
        << "connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=3;"
           "keepalives_count=3;tcp_user_timeout=6000"
        << "SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=6";
    // The key counts only under [Server]. If the section were ignored, 60000 would show up here as
    // a user timeout of a minute.
    QTest::newRow("in another section")
        << QByteArray("[Drives]\nTcpUserTimeout=60000\n")
        << "connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=3;"
           "keepalives_count=3;tcp_user_timeout=6000"
        << "SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=6";
}

void tst_Settings::timeouts()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, postgres);
    QFETCH(QString, odbc);
    const core::Settings s = core::Settings::fromIni(core::IniFile::parse(file));
    QCOMPARE(core::db::postgresConnectOptions(s.timeouts), postgres);
    QCOMPARE(core::db::odbcConnectOptions(s.timeouts), odbc);
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
