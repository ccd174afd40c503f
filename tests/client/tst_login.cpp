// SPDX-License-Identifier: GPL-3.0-or-later
#include "clientmainfixture.h"
#include "core/database.h"
#include "core/platform.h"
#include "login.h"
#include "support/dialogscript.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <latch>
#include <memory>
#include <vector>

using namespace clientfixture;

namespace {

QStringList boxTexts(const DialogScript& dialogs)
{
    QStringList out;
    for (const gui::Dialogs::Box& b : dialogs.boxes()) {
        out.append(b.text);
        if (b.icon != QMessageBox::Critical)
            out.append(QStringLiteral("(not an error box)"));
    }
    return out;
}

// The login dialog on its own, with the two labels of the main window it fills.
struct Login
{
    client::ClientContext context;
    QLabel mainNo;
    QLabel mainName;
    client::FormLogin dialog{context, &mainNo, &mainName};

    Login()
    {
        context.ClassroomKey = QStringLiteral("lab1");
        context.Grade = s("高一");
        context.ClassName = s("1班");
        context.ExamName = s("期中");
        dialog.show();
    }
    void lookUp(const QString& typed, bool enter = false)
    {
        dialog.EditNum->setText(typed);
        if (enter)
            QTest::keyClick(dialog.EditNum, Qt::Key_Return);
        else
            dialog.ButtonOk->click();
    }
    bool ended() const { return !dialog.isVisible() && dialog.result() == QDialog::Rejected; }
    bool loggedIn() const { return !dialog.isVisible() && dialog.result() == QDialog::Accepted; }
};

core::Record readMarkRow(int sid, const QString& exam)
{
    const core::Rows rows =
        testdb::select(QStringLiteral("select * from mark where sid=:s and ExamName=:e"),
                       {{QStringLiteral("s"), sid}, {QStringLiteral("e"), exam}});
    return rows.isEmpty() ? core::Record() : rows.first();
}

} // namespace

// The student login on a real database: the look-up, its refusals and the computer lock.
class tst_Login : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void lookUp_data();
    void lookUp();
    void computerLock_data();
    void computerLock();
    void typingAgainFindsTheSecondStudent();
    void twoComputersAtOnce();
    void leavingEndsTheClient();
    void escapeAndTheWindowCloseDoNothing();
    void studentNumberRule_data();
    void studentNumberRule();

private:
    int m_wang = 0;
    int m_li = 0;
};

void tst_Login::init()
{
    testdb::connect();
    testdb::reset();
    m_wang = testdb::addStudent(s("高一"), s("1班"), 7, QStringLiteral("Wang"));
    m_li = testdb::addStudent(s("高一"), s("1班"), 8, QStringLiteral("Li"));
    testdb::addStudent(s("高一"), s("1班"), 9, QStringLiteral("Zhao"));
    testdb::addStudent(s("高一"), s("1班"), 9, QStringLiteral("Zhou"));
    testdb::addStudent(s("高一"), s("2班"), 10, QStringLiteral("Chen"));
    testdb::addStudent(s("高二"), s("1班"), 11, QStringLiteral("Sun"));
}

void tst_Login::lookUp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outcome"); // found, stays, ends
    QTest::addColumn<QString>("shownNo");

    const QString notDigits = s("学号只能由数字组成，请重新输入");
    const QString notFound = s("找不到这个学号学生记录，请重新输入学号");
    const QString found = QStringLiteral("found");
    const QString stays = QStringLiteral("stays");
    const QString ends = QStringLiteral("ends");
    QTest::newRow("clicked") << QStringLiteral("7") << false << QString() << found
                             << QStringLiteral("7");
    QTest::newRow("Enter") << QStringLiteral("7") << true << QString() << found
                           << QStringLiteral("7");
    QTest::newRow("leading zeros")
        << QStringLiteral("007") << false << QString() << found << QStringLiteral("007");
    QTest::newRow("blanks around")
        << QStringLiteral("  7 ") << true << QString() << found << QStringLiteral("7");
    QTest::newRow("full-width digits") << s("７") << false << QString() << found << s("７");
    QTest::newRow("empty") << QString() << false << s("请输入学号") << stays << QString();
    QTest::newRow("empty by Enter") << QString() << true << s("请输入学号") << stays << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << false << s("请输入学号") << stays
                                 << QString();
    QTest::newRow("letters") << QStringLiteral("abc") << false << notDigits << stays << QString();
    QTest::newRow("digits and a letter")
        << QStringLiteral("7a") << true << notDigits << stays << QString();
    QTest::newRow("blank inside") << QStringLiteral("7 8") << false << notDigits << stays
                                  << QString();
    QTest::newRow("minus") << QStringLiteral("-7") << false << notDigits << stays << QString();
    QTest::newRow("decimal") << QStringLiteral("7.0") << false << notDigits << stays << QString();
    QTest::newRow("quote") << QStringLiteral("7' or '1'='1") << false << notDigits << stays
                           << QString();
    QTest::newRow("too long") << QStringLiteral("123456789012345678901234") << false
                              << s("学号太长，请重新输入") << stays << QString();
    QTest::newRow("not in the class")
        << QStringLiteral("10") << false << notFound << ends << QString();
    QTest::newRow("not in the grade")
        << QStringLiteral("11") << false << notFound << ends << QString();
    QTest::newRow("no such number")
        << QStringLiteral("70") << true << notFound << ends << QString();
    QTest::newRow("two students with the number")
        << QStringLiteral("9") << false << s("找到2个以上的相同学号的学生记录，请老师处理") << stays
        << QString();
}

void tst_Login::lookUp()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, message);
    QFETCH(QString, outcome);
    QFETCH(QString, shownNo);

    DialogScript dialogs;
    if (!message.isEmpty())
        dialogs.answer();
    Login login;
    login.lookUp(typed, enter);
    QCOMPARE(boxTexts(dialogs), message.isEmpty() ? QStringList() : QStringList{message});
    if (outcome == u"found") {
        QVERIFY(login.dialog.isVisible());
        QVERIFY(login.dialog.PanelShow->isVisible());
        QCOMPARE(login.dialog.PanelShow->pos(), QPoint(10, 10));
        QCOMPARE(login.dialog.LabelNo->text(), QStringLiteral("7"));
        QCOMPARE(login.dialog.LabelName->text(), QStringLiteral("Wang"));
        QCOMPARE(login.context.StudentId, QString::number(m_wang));
        QCOMPARE(login.mainNo.text(), shownNo);
        QCOMPARE(login.mainName.text(), QStringLiteral("Wang"));
        QCOMPARE(login.dialog.focusWidget(), login.dialog.Buttonright);
    } else {
        QCOMPARE(login.dialog.isVisible(), outcome == u"stays");
        QCOMPARE(login.ended(), outcome == u"ends");
        QVERIFY(!login.dialog.PanelShow->isVisible());
        QVERIFY(login.context.StudentId.isEmpty());
        QVERIFY(login.mainNo.text().isEmpty() && login.mainName.text().isEmpty());
    }
}

void tst_Login::computerLock_data()
{
    QTest::addColumn<bool>("markRow");
    QTest::addColumn<QString>("stored"); // "<here>": this computer, "<HERE>": in other letters
    QTest::addColumn<bool>("refused");

    QTest::newRow("not bound") << true << QString() << false;
    QTest::newRow("bound to this computer") << true << QStringLiteral("<here>") << false;
    QTest::newRow("bound to another computer") << true << QStringLiteral("PC-07") << true;
    QTest::newRow("this computer's name in other letters")
        << true << QStringLiteral("<HERE>") << true;
    QTest::newRow("no mark row") << false << QString() << false;
}

void tst_Login::computerLock()
{
    QFETCH(bool, markRow);
    QFETCH(QString, stored);
    QFETCH(bool, refused);

    const QString computer = core::platform::computerName();
    QVERIFY(!computer.isEmpty());
    if (stored == u"<here>") {
        stored = computer;
    } else if (stored == u"<HERE>") {
        stored = computer.toUpper() != computer ? computer.toUpper() : computer.toLower();
        if (stored == computer)
            QSKIP("this computer's name has no letters");
    }
    const QString before = QStringLiteral("2000-01-01 08:00:00");
    if (markRow) {
        addMark(m_wang, s("期中"),
                {{QStringLiteral("loginIP"), stored},
                 {QStringLiteral("logindatetime"), stored.isEmpty() ? QString() : before}});
    }
    // The same student's row of another exam stays as it is.
    addMark(m_wang, s("期末"), {{QStringLiteral("loginIP"), QStringLiteral("PC-OLD")}});

    DialogScript dialogs;
    Login login;
    login.lookUp(QStringLiteral("7"));
    QVERIFY(login.dialog.PanelShow->isVisible());
    const QString message =
        s("你已经在：   ") + stored + s("  号的电脑考试，不能登录，请老师处理.....");
    if (refused)
        dialogs.answer();
    login.dialog.Buttonright->click();
    QCOMPARE(boxTexts(dialogs), refused ? QStringList{message} : QStringList());
    QCOMPARE(login.ended(), refused);
    QCOMPARE(login.loggedIn(), !refused);

    const core::Record row = readMarkRow(m_wang, s("期中"));
    if (!markRow) {
        QCOMPARE(row.count(), 0);
        QCOMPARE(testdb::count(QStringLiteral("mark")), 1);
    } else if (refused) {
        QCOMPARE(row.text(QStringLiteral("loginIP")), stored);
        QCOMPARE(row.text(QStringLiteral("logindatetime")), before);
    } else {
        QCOMPARE(row.text(QStringLiteral("loginIP")), computer);
        const QDateTime at = QDateTime::fromString(row.text(QStringLiteral("logindatetime")),
                                                   QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(at.isValid(), qPrintable(row.text(QStringLiteral("logindatetime"))));
        QVERIFY(at.date().year() > 2000);
    }
    QCOMPARE(readMarkRow(m_wang, s("期末")).text(QStringLiteral("loginIP")),
             QStringLiteral("PC-OLD"));
}

void tst_Login::typingAgainFindsTheSecondStudent()
{
    addMark(m_wang, s("期中"));
    addMark(m_li, s("期中"));
    DialogScript dialogs;
    Login login;
    login.lookUp(QStringLiteral("7"));
    QVERIFY(login.dialog.PanelShow->isVisible());
    login.dialog.Buttonreset->click();
    QVERIFY(!login.dialog.PanelShow->isVisible());
    QVERIFY(login.dialog.EditNum->text().isEmpty());
    QVERIFY(login.dialog.isVisible());

    login.lookUp(QStringLiteral("8"), true);
    QCOMPARE(login.dialog.LabelNo->text(), QStringLiteral("8"));
    QCOMPARE(login.dialog.LabelName->text(), QStringLiteral("Li"));
    QCOMPARE(login.context.StudentId, QString::number(m_li));
    QCOMPARE(login.mainNo.text(), QStringLiteral("8"));
    QCOMPARE(login.mainName.text(), QStringLiteral("Li"));
    login.dialog.Buttonright->click();
    QVERIFY(login.loggedIn());
    QCOMPARE(readMarkRow(m_li, s("期中")).text(QStringLiteral("loginIP")),
             core::platform::computerName());
    QVERIFY(readMarkRow(m_wang, s("期中")).text(QStringLiteral("loginIP")).isEmpty());
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_Login::twoComputersAtOnce()
{
    // Two computers confirm the same student at the same moment, each on its own connection:
    // one is bound, the other is told who holds it.
    addMark(m_wang, s("期中"));
    const core::Settings settings = testdb::settings();
    const QString id = QString::number(m_wang);
    const QStringList computers{QStringLiteral("PC-01"), QStringLiteral("PC-02")};
    for (int round = 0; round < 5; ++round) {
        testdb::exec(QStringLiteral("update mark set LoginIP=null where sid=:s"),
                     {{QStringLiteral("s"), m_wang}});
        std::latch together(2);
        client::LoginLock locks[2];
        QString failures[2];
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back(QThread::create([&, i] {
                const core::db::OpenResult opened = core::db::open(settings);
                together.arrive_and_wait();
                if (!opened.ok) {
                    failures[i] = opened.error;
                    return;
                }
                try {
                    core::Statement check(client::loginCheckSql());
                    core::Statement bind(client::loginMarkSql(), core::Repeat::Safe);
                    locks[i] = client::bindLogin(check, bind, s("期中"), id, computers[i],
                                                 QDateTime::currentDateTime());
                } catch (const core::Failure& f) {
                    failures[i] = f.text();
                }
                core::db::close();
            }));
            threads.back()->start();
        }
        for (const auto& t : threads)
            QVERIFY(t->wait(60000));
        QVERIFY2(failures[0].isEmpty() && failures[1].isEmpty(),
                 qPrintable(failures[0] + u'\n' + failures[1]));
        QCOMPARE(int(locks[0].bound) + int(locks[1].bound), 1);
        const int winner = locks[0].bound ? 0 : 1;
        QCOMPARE(locks[1 - winner].otherComputer, computers[winner]);
        QCOMPARE(readMarkRow(m_wang, s("期中")).text(QStringLiteral("loginIP")), computers[winner]);
    }
}

void tst_Login::leavingEndsTheClient()
{
    DialogScript dialogs;
    Login login;
    login.dialog.Button2->click();
    QVERIFY(login.ended());
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_Login::escapeAndTheWindowCloseDoNothing()
{
    DialogScript dialogs;
    Login login;
    QTest::keyClick(login.dialog.EditNum, Qt::Key_Escape);
    QVERIFY(login.dialog.isVisible());
    QVERIFY(!(login.dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(login.dialog.size(), QSize(414, 140));
    QCOMPARE(login.dialog.windowTitle(), s("登陆"));
}

void tst_Login::studentNumberRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("status");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("text");

    using N = client::StudentNumber;
    QTest::newRow("digits") << QStringLiteral("123") << int(N::Number) << 123LL
                            << QStringLiteral("123");
    QTest::newRow("leading zero") << QStringLiteral("0123") << int(N::Number) << 123LL
                                  << QStringLiteral("0123");
    QTest::newRow("ideographic blank around")
        << s("\u3000") + QStringLiteral("5 ") << int(N::Number) << 5LL << QStringLiteral("5");
    QTest::newRow("full-width") << s("１２") << int(N::Number) << 12LL << s("１２");
    QTest::newRow("Arabic-Indic digits are not ours")
        << s("\u0661") << int(N::NotDigits) << 0LL << s("\u0661");
    QTest::newRow("empty") << QString() << int(N::Empty) << 0LL << QString();
    QTest::newRow("tab only") << QStringLiteral("\t") << int(N::Empty) << 0LL << QString();
    QTest::newRow("plus") << QStringLiteral("+1") << int(N::NotDigits) << 0LL
                          << QStringLiteral("+1");
    QTest::newRow("18 digits") << QStringLiteral("123456789012345678") << int(N::Number)
                               << 123456789012345678LL << QStringLiteral("123456789012345678");
    QTest::newRow("20 digits") << QStringLiteral("12345678901234567890") << int(N::TooLong) << 0LL
                               << QStringLiteral("12345678901234567890");
}

void tst_Login::studentNumberRule()
{
    QFETCH(QString, typed);
    QFETCH(int, status);
    QFETCH(qlonglong, value);
    QFETCH(QString, text);
    const client::StudentNumber n = client::readStudentNumber(typed);
    QCOMPARE(int(n.status), status);
    if (n.status == client::StudentNumber::Number)
        QCOMPARE(n.value, value);
    QCOMPARE(n.text, text);
}

QTEST_MAIN(tst_Login)
#include "tst_login.moc"
