// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/audit.h"
#include "admin/examconfig.h"
#include "core/officelocks.h"
#include "core/text.h"
#include "gui/dialogs.h"
#include "support/files.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using core::s;

// Tests for separate rules of the console: which typing times may be stored, how an open workbook
// is recognised, which button Enter presses in a question, and under what name a handed-in
// workbook is written. Apart from the question box, each rule is a single call whose result is
// compared with a table of cases.
class tst_ConsoleRules : public QObject
{
    Q_OBJECT
private slots:
    void typingTimes_data();
    void typingTimes();
    void officeLockFile_data();
    void officeLockFile();
    void enterAnswersTheDefault_data();
    void enterAnswersTheDefault();
    void handInFileName_data();
    void handInFileName();
};

// Times must be written in plain digits and lie between 1 and 999. A leading zero is allowed, so
// "07" passes, while "0" and "1000" do not.
void tst_ConsoleRules::typingTimes_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<bool>("englishTicked");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<bool>("chineseTicked");
    QTest::addColumn<QString>("refusal"); // a part of the message; empty: stored

    QTest::newRow("both set") << s("10") << true << s("5") << true << QString();
    QTest::newRow("leading zero") << s("07") << true << s("999") << true << QString();
    QTest::newRow("unticked may stay empty")
        << QString() << false << QString() << false << QString();
    // Empty is a fault only for a ticked component, and it has a message of its own, since there
    // is no value to quote.
    QTest::newRow("ticked may not")
        << QString() << true << s("5") << true << s("英文打字时间没有填写");
    QTest::newRow("zero") << s("10") << true << s("0") << true << s("中文打字时间“0”");
    // QChar::isDigit() also accepts full-width digits, so a check built on it would let this value
    // through.
    QTest::newRow("full-width digits")
        << s("１０") << true << s("5") << true << s("英文打字时间“１０”");
    QTest::newRow("negative") << s("-5") << true << s("5") << true << s("“-5”");
    QTest::newRow("fraction") << s("5.5") << true << s("5") << true << s("“5.5”");
    // Blanks are not trimmed away: the value is refused, and the message quotes it with its blank.
    QTest::newRow("blank around") << s(" 5") << true << s("5") << true << s("“ 5”");
    QTest::newRow("letters") << s("10") << true << s("ten") << true << s("“ten”");
    QTest::newRow("too long") << s("1000") << true << s("5") << true << s("“1000”");
    // Garbage is refused even for a component that does not take part: it would be stored.
    QTest::newRow("unticked garbage") << s("abc") << false << s("5") << true << s("“abc”");
}

void tst_ConsoleRules::typingTimes()
{
    QFETCH(QString, english);
    QFETCH(bool, englishTicked);
    QFETCH(QString, chinese);
    QFETCH(bool, chineseTicked);
    QFETCH(QString, refusal);
    admin::ExamConfig config;
    config.englist = englishTicked;
    config.englistTime = english;
    config.chinese = chineseTicked;
    config.chineseTime = chinese;
    const QString why = admin::typingTimesRefusal(config);
    // An accepted configuration must give an empty string, as that is what tells the caller there
    // is no refusal.
    if (refusal.isEmpty())
        QCOMPARE(why, QString());
    else
        QVERIFY2(why.contains(refusal), qPrintable(why));
}

// Covers the lock names of both office programs, and near misses that must not count as a lock.
void tst_ConsoleRules::officeLockFile_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("lock"); // the file beside it; empty: none
    QTest::addColumn<bool>("found");

    QTest::newRow("nothing beside it") << s("成绩表.xlsx") << QString() << false;
    QTest::newRow("LibreOffice") << s("成绩表.xlsx") << s(".~lock.成绩表.xlsx#") << true;
    QTest::newRow("Excel, short name") << s("a.xlsx") << s("~$a.xlsx") << true;
    QTest::newRow("Excel, long name, whole")
        << s("report2024.xlsx") << s("~$report2024.xlsx") << true;
    // Excel drops the first two characters of a longer name, so report2024.xlsx is matched by
    // ~$port2024.xlsx. The row before shows that the undropped form has to be found too.
    QTest::newRow("Excel, long name, first two dropped")
        << s("report2024.xlsx") << s("~$port2024.xlsx") << true;
    QTest::newRow("another workbook's lock") << s("成绩表.xlsx") << s(".~lock.答案.xlsx#") << false;
    // Dropping two characters from ab.xls would leave ~$.xls; for a name this short that must not
    // be taken for its lock.
    QTest::newRow("short names keep their first characters") << s("ab.xls") << s("~$.xls") << false;
    QTest::newRow("LibreOffice names the whole file")
        << s("成绩表.xlsx") << s(".~lock.成绩表#") << false;
}

void tst_ConsoleRules::officeLockFile()
{
    QFETCH(QString, workbook);
    QFETCH(QString, lock);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString path = dir.filePath(workbook);
    QVERIFY(writeFile(path, "PK"));
    if (!lock.isEmpty())
        QVERIFY(writeFile(dir.filePath(lock), "lock"));
    const QString got = core::platform::officeLockFile(path);
    // The result is the full path of the lock file, or an empty string when none belongs to this
    // workbook.
    QCOMPARE(got, found ? dir.filePath(lock) : QString());
}

void tst_ConsoleRules::enterAnswersTheDefault_data()
{
    QTest::addColumn<bool>("defaultNo");
    QTest::newRow("destructive question") << true;
    QTest::newRow("plain question") << false;
}

// The real box, not the test hook: Enter presses its default button.
void tst_ConsoleRules::enterAnswersTheDefault()
{
    QFETCH(bool, defaultNo);
    // An empty handler takes out the test hook, so that confirm() opens a real message box.
    gui::Dialogs::setHandler({});
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton enterPresses = QMessageBox::NoButton;
    // Has to be queued before confirm(), which does not return until the box is answered. The
    // timer fires inside the box's own event loop, and the variables captured by reference are
    // still alive then.
    QTimer::singleShot(0, this, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            // Icon and default button are read before the key press, because Enter closes the box.
            icon = box->icon();
            enterPresses = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    const bool yes =
        gui::Dialogs::confirm(nullptr, s("你确定删除数据吗？？？"),
                              defaultNo ? gui::Dialogs::DefaultNo : gui::Dialogs::DefaultYes);
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(enterPresses, defaultNo ? QMessageBox::No : QMessageBox::Yes);
    // Enter must give the default answer: false where No is the default, true where Yes is.
    QCOMPARE(yes, !defaultNo);
}

// The stored name may come from another system, so both kinds of slash end a folder and just the
// last part is kept. A name without a workbook extension gets .xlsx added: x.exe becomes
// x.exe.xlsx, while a.ODS stays as it is, capitals included.
void tst_ConsoleRules::handInFileName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("成绩.xlsx") << QStringLiteral("成绩.xlsx");
    QTest::newRow("other workbook") << QStringLiteral("a.ODS") << QStringLiteral("a.ODS");
    QTest::newRow("Windows path") << QStringLiteral("..\\..\\b.xls") << QStringLiteral("b.xls");
    QTest::newRow("Linux path") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd.xlsx");
    QTest::newRow("launcher") << QStringLiteral("run.desktop")
                              << QStringLiteral("run.desktop.xlsx");
    QTest::newRow("program") << QStringLiteral("x.exe") << QStringLiteral("x.exe.xlsx");
    // Each refused character turns into an underscore, so a:b?.xlsx becomes a_b_.xlsx.
    QTest::newRow("characters Windows refuses")
        << QStringLiteral("a:b?.xlsx") << QStringLiteral("a_b_.xlsx");
    // When no usable name remains, one is made from the number passed as second argument, 3 in
    // this test.
    QTest::newRow("nothing left") << QStringLiteral("..") << QStringLiteral("工作簿3.xlsx");
}

void tst_ConsoleRules::handInFileName()
{
    QFETCH(QString, stored);
    QFETCH(QString, written);
    QCOMPARE(admin::handins::safeFileName(stored, 3), written);
}

// Unlike the guiless variant, this creates a QApplication, which the message box test needs for
// its widgets.
QTEST_MAIN(tst_ConsoleRules)
#include "tst_consolerules.moc"
