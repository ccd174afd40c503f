// SPDX-License-Identifier: GPL-3.0-or-later
#include "clientmainfixture.h"
#include "login.h"
#include "support/dialogscript.h"

#include <QDateTime>
#include <QFrame>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace clientfixture;

namespace {

// Flattens the recorded boxes into one list, so that a single comparison in a test covers their
// number, order, text and icon. A box without the Critical icon adds a second entry after its
// text, which makes the list differ from the expected one even when the text is right.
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
    // The context and labels must stay declared above the dialog: members are built in this order
    // and destroyed in reverse, so the objects the dialog is given exist before it and outlive it.
    client::ClientContext context;
    QLabel mainNo;
    QLabel mainName;
    client::FormLogin dialog{context, &mainNo, &mainName};

    Login()
    {
        // The context is filled after the dialog has been constructed but before it is shown, so a
        // dialog that read these values in its constructor would miss them. Grade and class match
        // the students 7, 8 and 9 that init() adds.
        context.ClassroomKey = QStringLiteral("lab1");
        context.Grade = s("高一");
        context.ClassName = s("1班");
        context.ExamName = s("期中");
        dialog.show();
    }
    // Puts the text in the field and submits it by the Return key or by the button, the two ways
    // that must behave alike. A test that expects a box from this call has to queue its answer
    // first.
    void lookUp(const QString& typed, bool enter = false)
    {
        dialog.EditNum->setText(typed);
        if (enter)
            QTest::keyClick(dialog.EditNum, Qt::Key_Return);
        else
            dialog.ButtonOk->click();
    }
    // The visibility test is needed because QDialog::Rejected is 0, which is also the result of a
    // dialog that has not been closed yet.
    bool ended() const { return !dialog.isVisible() && dialog.result() == QDialog::Rejected; }
    bool loggedIn() const { return !dialog.isVisible() && dialog.result() == QDialog::Accepted; }
};

// A station at `from` asking for `login` on a connection of its own, sent but not yet answered.
std::unique_ptr<QTcpSocket> sendLogin(const QString& from, int sid)
{
    // The socket is bound before it connects, so `from` becomes the source address of the
    // connection and thus the computer the service sees. Failures here give only a warning;
    // without a connection nothing is sent and reply() ends with status 0.
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(QHostAddress(from)))
        qWarning("cannot bind %s", qPrintable(from));
    socket->connectToHost(QHostAddress::LocalHost, testservice::port());
    if (!socket->waitForConnected(10000))
        qWarning("no connection from %s", qPrintable(from));
    // The body is built first because Content-Length must state its size in bytes.
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("classroom"), QStringLiteral("lab1")},
                                  {QStringLiteral("sid"), sid}})
            .toJson(QJsonDocument::Compact);
    socket->write("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Content-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Hands the buffered request to the system now rather than at the first wait in reply(), so
    // that two calls in a row leave two requests pending together.
    socket->flush();
    return socket;
}

// The status and body of the reply on `socket`; 0 when none came.
std::pair<int, QJsonObject> reply(QTcpSocket& socket)
{
    QByteArray data;
    // The bytes are collected over up to 3000 waits of 10 ms, about 30 seconds, since a reply may
    // arrive in several pieces. The result of a single wait is ignored: a timeout just means
    // another turn.
    for (int waited = 0; waited < 30000; waited += 10) {
        socket.waitForReadyRead(10);
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        // Header names are case-insensitive in HTTP, so the head is lowered before the search; the
        // digits of the length are not affected.
        const QByteArray head = data.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // 15 is the length of "content-length:". For "content-length: 42" the part up to the line
        // end is " 42", which trims to 42. A reply without that header counts as having an empty
        // body.
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // The body starts 4 bytes after `end`, behind the blank line. With `end` at 100 and a
        // length of 50, the reply is complete from 154 bytes on.
        if (data.size() - end - 4 < length)
            continue;
        // "HTTP/1.1 " takes 9 characters, so the three digits of the status start at index 9. A
        // body that is no JSON object gives an empty object.
        const int status = data.mid(9, 3).toInt();
        return {status, QJsonDocument::fromJson(data.mid(end + 4, length)).object()};
    }
    return {0, {}};
}

// Gives an empty record when the student has no row for that exam, which computerLock() recognises
// by its count of 0.
core::Record readMarkRow(int sid, const QString& exam)
{
    const core::Rows rows =
        testdb::select(QStringLiteral("select * from mark where sid=:s and ExamName=:e"),
                       {{QStringLiteral("s"), sid}, {QStringLiteral("e"), exam}});
    return rows.isEmpty() ? core::Record() : rows.first();
}

} // namespace

// The student login through the exam service on a real database: the look-up, its refusals
// and the binding of the row to one computer's address.
class tst_Login : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        startService();
    }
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
    // Row ids in the database, not the numbers the students type. They are assigned again in
    // init(), because the tables are refilled there.
    int m_wang = 0;
    int m_li = 0;
};

// Qt Test calls this before every test function and every data row, so an address bound in one row
// cannot cause a refusal in the next.
void tst_Login::init()
{
    testdb::connect();
    testdb::reset();
    addExam();
    // The number after the class is what a student types. The set covers each look-up result for
    // the dialog's class: 7 and 8 are unique, 9 exists twice, 10 is in another class and 11 in
    // another grade.
    m_wang = testdb::addStudent(s("高一"), s("1班"), 7, QStringLiteral("Wang"));
    m_li = testdb::addStudent(s("高一"), s("1班"), 8, QStringLiteral("Li"));
    testdb::addStudent(s("高一"), s("1班"), 9, QStringLiteral("Zhao"));
    testdb::addStudent(s("高一"), s("1班"), 9, QStringLiteral("Zhou"));
    testdb::addStudent(s("高一"), s("2班"), 10, QStringLiteral("Chen"));
    testdb::addStudent(s("高二"), s("1班"), 11, QStringLiteral("Sun"));
}

// An empty message means that no box may appear. Mistakes in typing keep the dialog open for
// another try, while a well-formed number that matches nobody in the class ends the client.
void tst_Login::lookUp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outcome"); // found, stays, ends
    // The number expected on the main window's label: the typed text without its outer blanks, not
    // the number it was read as.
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
    // "007" finds student 7 and stays "007" on the main window, while the dialog's own label shows
    // "7".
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
    // 24 digits are beyond a 64-bit integer, which holds at most 19, so this input gets its own
    // message instead of the one for non-digits.
    QTest::newRow("too long") << QStringLiteral("123456789012345678901234") << false
                              << s("学号太长，请重新输入") << stays << QString();
    // Students 10 and 11 do exist, but outside the grade and class of the context, and must be
    // reported just like number 70, which nobody has.
    QTest::newRow("not in the class")
        << QStringLiteral("10") << false << notFound << ends << QString();
    QTest::newRow("not in the grade")
        << QStringLiteral("11") << false << notFound << ends << QString();
    QTest::newRow("no such number")
        << QStringLiteral("70") << true << notFound << ends << QString();
    // Number 9 belongs to both Zhao and Zhou. The look-up must choose neither of them, and the
    // dialog stays open.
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

    // The answer is queued before the look-up because the box comes up inside that call. Rows
    // without a message queue nothing.
    DialogScript dialogs;
    if (!message.isEmpty())
        dialogs.answer();
    Login login;
    login.lookUp(typed, enter);
    QCOMPARE(boxTexts(dialogs), message.isEmpty() ? QStringList() : QStringList{message});
    // A found student does not close the dialog: the look-up fills the context and labels and
    // shows the panel, and the login is complete only after Buttonright is clicked, as
    // computerLock() does.
    if (outcome == u"found") {
        QVERIFY(login.dialog.isVisible());
        QVERIFY(login.dialog.PanelShow->isVisible());
        QCOMPARE(login.dialog.PanelShow->pos(), QPoint(10, 10));
        QCOMPARE(login.dialog.LabelNo->text(), QStringLiteral("7"));
        QCOMPARE(login.dialog.LabelName->text(), QStringLiteral("Wang"));
        QCOMPARE(login.context.StudentId, QString::number(m_wang));
        QCOMPARE(login.mainNo.text(), shownNo);
        QCOMPARE(login.mainName.text(), QStringLiteral("Wang"));
        // focusWidget() names the child that holds the focus within the dialog even if its window
        // is not active, so the check does not depend on the desktop.
        QCOMPARE(login.dialog.focusWidget(), login.dialog.Buttonright);
    } else {
        // After a failed look-up nothing of a student may remain, neither the id in the context
        // nor text on the main window, whether the dialog stays or ends.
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
    QTest::addColumn<QString>("stored"); // the address the row is bound to
    QTest::addColumn<bool>("refused");

    // The service sees this test's requests come from 127.0.0.1.
    QTest::newRow("not bound") << true << QString() << false;
    QTest::newRow("bound to this computer") << true << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("bound to another computer") << true << QStringLiteral("10.0.0.9") << true;
    // Without a row there is nothing to bind, and the login is still accepted.
    QTest::newRow("no mark row") << false << QString() << false;
}

void tst_Login::computerLock()
{
    QFETCH(bool, markRow);
    QFETCH(QString, stored);
    QFETCH(bool, refused);

    // A date far in the past shows whether the login time was written: a refused row must keep
    // exactly this text, an accepted one must get a later year.
    const QString before = QStringLiteral("2000-01-01 08:00:00");
    if (markRow) {
        addMark(m_wang, s("期中"),
                {{QStringLiteral("loginIP"), stored},
                 {QStringLiteral("logindatetime"), stored.isEmpty() ? QString() : before}});
    }
    // The same student's row of another exam stays as it is.
    addMark(m_wang, s("期末"), {{QStringLiteral("loginIP"), QStringLiteral("10.0.0.8")}});

    DialogScript dialogs;
    Login login;
    login.lookUp(QStringLiteral("7"));
    // The panel appears in the refused case too, so the address is checked when the student
    // confirms, not when the number is looked up. That is why the answer is queued only after this
    // point.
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
    // The one row left in the table is that of the other exam, which shows that the login did not
    // insert a row for this one.
    if (!markRow) {
        QCOMPARE(row.count(), 0);
        QCOMPARE(testdb::count(QStringLiteral("mark")), 1);
    } else if (refused) {
        // A refusal must leave the address and the time of the first login as they were.
        QCOMPARE(row.text(QStringLiteral("loginIP")), stored);
        QCOMPARE(row.text(QStringLiteral("logindatetime")), before);
    } else {
        QCOMPARE(row.text(QStringLiteral("loginIP")), QStringLiteral("127.0.0.1"));
        const QDateTime at = QDateTime::fromString(row.text(QStringLiteral("logindatetime")),
                                                   QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(at.isValid(), qPrintable(row.text(QStringLiteral("logindatetime"))));
        QVERIFY(at.date().year() > 2000);
    }
    // This row is bound to a third address, so it also shows that a binding in one exam neither
    // blocks nor changes another.
    QCOMPARE(readMarkRow(m_wang, s("期末")).text(QStringLiteral("loginIP")),
             QStringLiteral("10.0.0.8"));
}

// Goes from one student to another in the same dialog. Each value the first look-up set must be
// replaced by the second, and the student who was only looked at must stay unbound.
void tst_Login::typingAgainFindsTheSecondStudent()
{
    addMark(m_wang, s("期中"));
    addMark(m_li, s("期中"));
    DialogScript dialogs;
    Login login;
    login.lookUp(QStringLiteral("7"));
    QVERIFY(login.dialog.PanelShow->isVisible());
    // The reset hides the panel and empties the field but keeps the dialog open, so the second
    // number can be typed straight away.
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
             QStringLiteral("127.0.0.1"));
    // Wang was found but not confirmed, so no address may have been stored: the look-up alone
    // binds nothing.
    QVERIFY(readMarkRow(m_wang, s("期中")).text(QStringLiteral("loginIP")).isEmpty());
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_Login::twoComputersAtOnce()
{
    // Two computers confirm the same student at the same moment: the service binds one and
    // tells the other who holds the row.
    addMark(m_wang, s("期中"));
    const QStringList computers{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
    for (int round = 0; round < 5; ++round) {
        // Frees the row for the next round. If it stayed bound, the previous holder would win
        // again and nothing would be contested.
        testdb::exec(QStringLiteral("update mark set LoginIP=null where sid=:s"),
                     {{QStringLiteral("s"), m_wang}});
        // Both requests are sent before either reply is read; reading the first reply in between
        // would turn the contest into two logins in sequence.
        std::unique_ptr<QTcpSocket> sockets[2] = {sendLogin(computers[0], m_wang),
                                                  sendLogin(computers[1], m_wang)};
        const std::pair<int, QJsonObject> replies[2] = {reply(*sockets[0]), reply(*sockets[1])};
        // Either computer may win, so the sum is checked: 200 + 409 = 609. Two acceptances would
        // give 400, two refusals 818, and a missing reply adds 0.
        QCOMPARE(replies[0].first + replies[1].first, 200 + 409);
        // With two entries, `1 - winner` is the index of the refused computer.
        const int winner = replies[0].first == 200 ? 0 : 1;
        const QJsonObject refusal = replies[1 - winner].second;
        QCOMPARE(refusal.value(QStringLiteral("holder")).toString(), computers[winner]);
        QCOMPARE(refusal.value(QStringLiteral("error")).toString(),
                 s("你已经在：   ") + computers[winner] +
                     s("  号的电脑考试，不能登录，请老师处理....."));
        // The row itself must name the computer that was told 200, so the replies and the database
        // agree.
        QCOMPARE(readMarkRow(m_wang, s("期中")).text(QStringLiteral("loginIP")), computers[winner]);
    }
}

// Button2 closes the dialog as rejected at once, without asking anything in a box.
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
    // QDialog rejects itself on Escape by default, so this fails if the dialog stops intercepting
    // the key.
    QTest::keyClick(login.dialog.EditNum, Qt::Key_Escape);
    QVERIFY(login.dialog.isVisible());
    QVERIFY(!(login.dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(login.dialog.size(), QSize(414, 140));
    QCOMPARE(login.dialog.windowTitle(), s("登陆"));
}

// Tests the reading of the typed text alone, without dialog or service. The text column is the
// input without outer blanks, kept even when the number is refused.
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
    // Unicode counts this character as a decimal digit, so a check with QChar::isDigit() would let
    // it through. Full-width digits are accepted, this one is not.
    QTest::newRow("Arabic-Indic digits are not ours")
        << s("\u0661") << int(N::NotDigits) << 0LL << s("\u0661");
    QTest::newRow("empty") << QString() << int(N::Empty) << 0LL << QString();
    QTest::newRow("tab only") << QStringLiteral("\t") << int(N::Empty) << 0LL << QString();
    QTest::newRow("plus") << QStringLiteral("+1") << int(N::NotDigits) << 0LL
                          << QStringLiteral("+1");
    // Any 18-digit number fits in a qlonglong, whose maximum is 9223372036854775807; the 20-digit
    // number below exceeds it.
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
    // The value is compared only for a number; the 0 in the other rows is a filler for the column
    // and is not checked.
    if (n.status == client::StudentNumber::Number)
        QCOMPARE(n.value, value);
    QCOMPARE(n.text, text);
}

// The dialog and labels are widgets, so the tests need the application object this macro creates.
QTEST_MAIN(tst_Login)
#include "tst_login.moc"
