// SPDX-License-Identifier: GPL-3.0-or-later
// FileTask and SheetTask when the way to the exam service fails after they started: their
// windows answer the student at once, the test stays open until its hand-in is stored, and a
// hand-in sent again after the service is back is stored once.
#include "../filetask/formmain.h"
#include "../filetask/formshowjieguo.h"
#include "../sheettask/formmain.h"
#include "../sheettask/formshowjieguo.h"
#include "gui/taskstrip.h"
#include "net/service.h"
#include "serviceproxy.h"
#include "sheetfixtures.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Mode = ServiceProxy::Mode;

Q_DECLARE_METATYPE(ServiceProxy::Mode)

namespace {

// One of the two programs' main windows with what the test needs of its result window.
struct Station
{
    std::unique_ptr<gui::TaskWindow> window;
    QDialog* result = nullptr;
    QPlainTextEdit* memo = nullptr;
    std::function<bool()> busy; // a request of the result window is on its way
};

Station open(const QString& program, const QString& markId)
{
    const QString commandLine =
        u"/usr/lib/tandrel/"_s + program + u' ' + QString(14, u' ') + markId;
    Station s;
    if (program == u"FileTask") {
        auto w = std::make_unique<filetask::FormMain>(commandLine);
        filetask::FormShowJieGuo* r = w->formShowJieGuo;
        s.result = r;
        s.memo = r->Memo;
        s.busy = [r] { return r->scoreTrying(); };
        s.window = std::move(w);
    } else {
        auto w = std::make_unique<sheettask::FormMain>(commandLine);
        sheettask::FormShowJieGuo* r = w->formShowJieGuo;
        s.result = r;
        s.memo = r->Memo;
        s.busy = [r] { return r->handInTrying(); };
        s.window = std::move(w);
    }
    s.window->show();
    return s;
}

// How long a click keeps the program from handling the next event.
qint64 heldMs(QWidget* button)
{
    QElapsedTimer held;
    held.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return held.elapsed();
}

// Presses "完成交卷", answers `more` boxes after the confirmation and closes the result window
// as a student would, once `ready` says it has shown what it will show; returns how long the
// hand-in held the program.
qint64 handIn(Station& s, DialogScript& boxes, const std::function<bool()>& ready, int more = 0)
{
    boxes.answer(QMessageBox::Yes);
    for (int i = 0; i < more; ++i)
        boxes.answer();
    QElapsedTimer visibleFor;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, s.result, [&] {
        if (!s.result->isVisible())
            return;
        if (!visibleFor.isValid())
            visibleFor.start();
        if (ready() || visibleFor.elapsed() > 300) {
            closer.stop();
            s.result->reject();
        }
    });
    closer.start(10);
    return heldMs(s.window->Strip->BitBtnEndExam);
}

QString mSystem()
{
    return testdb::select(u"select mSystem from mark"_s).first().text(0);
}

} // namespace

class tst_TaskFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }

    void windowsAnswerWhileTheServiceFails_data();
    void windowsAnswerWhileTheServiceFails();
    void handInSentAgainIsStoredOnce_data();
    void handInSentAgainIsStoredOnce();

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_drive;
    std::unique_ptr<ServiceProxy> m_proxy;
    QString m_markId;
};

void tst_TaskFaults::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TESTDB_SETUP(true);
    testservice::start();
    // The stations reach the service only through the proxy.
    m_proxy = std::make_unique<ServiceProxy>(testservice::port());
    testdb::setService(m_proxy->endpoint());
    sheettask::FormMain::setWindowTitles([] { return QStringList(); });
    gui::TaskStrip::setFolderOpener([](const QUrl&) { return true; });
}

void tst_TaskFaults::init()
{
    m_proxy->setMode(Mode::Pass);
    testdb::reset();
    m_drive = std::make_unique<QTemporaryDir>();
    testdb::writeSettings(u"lab1"_s, u"[Drives]\nd="_s + m_drive->path());
    testdb::addOpenLab(u"lab1"_s, {{u"nowFileTask"_s, u"set"_s}, {u"nowSheetTask"_s, u"set"_s}});
    m_markId = QString::number(
        testdb::addMarkHere(testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"王小明"_s)));
    for (int i = 1; i <= 2; ++i) {
        testdb::exec(u"insert into wintest (qtype, qName, qtitle, oldFiles, newFiles, score) "
                     u"values ('新建', 'set', :q, '', :n, 10)"_s,
                     {{u"q"_s, u"第%1题"_s.arg(i)}, {u"n"_s, u"%1.txt"_s.arg(i)}});
        testdb::exec(u"insert into sheettask (qName, qtype, qtitle, Testfilename, Testfilevalue, "
                     u"Rightfilename, Rightfilevalue, score) values ('set', '格式', :q, :n, :v, "
                     u"'答案.xlsx', :v, 10)"_s,
                     {{u"q"_s, u"第%1题"_s.arg(i)},
                      {u"n"_s, u"表%1.xlsx"_s.arg(i)},
                      {u"v"_s, sheetfixtures::bytes(sheetfixtures::scoreSheet())}});
    }
}

void tst_TaskFaults::cleanup()
{
    m_proxy->setMode(Mode::Pass);
}

void tst_TaskFaults::windowsAnswerWhileTheServiceFails_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Mode>("fault");
    QTest::addColumn<QString>("shown"); // a line of the result window during the fault
    QTest::addColumn<int>("errorBoxes");
    for (const QString& program : {u"FileTask"_s, u"SheetTask"_s}) {
        const bool file = program == u"FileTask";
        QTest::addRow("%s, the service hangs", qPrintable(program))
            << program << Mode::Hang << QString() << 0;
        QTest::addRow("%s, the service is gone", qPrintable(program))
            << program << Mode::Gone
            << (file ? u"   成绩还没有保存到服务器，正在自动重试："_s
                     : u"   答卷还没有保存到服务器，正在自动重试："_s) +
                   net::unreachableText()
            << 0;
    }
}

// Started while the service answered, the program goes on answering clicks at once when it
// hangs or is gone: the strip's buttons, the hand-in and its result window. Nothing is handed
// in until the service is back.
void tst_TaskFaults::windowsAnswerWhileTheServiceFails()
{
    QFETCH(QString, program);
    QFETCH(Mode, fault);
    QFETCH(QString, shown);
    QFETCH(int, errorBoxes);
    DialogScript boxes;
    Station s = open(program, m_markId);
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.window->Strip->taskCount(), 2);

    m_proxy->setMode(fault);
    QCOMPARE_LT(heldMs(s.window->Strip->ButtonNext), 300);
    QCOMPARE(s.window->Strip->TaskNo, 2);
    QCOMPARE_LT(heldMs(s.window->Strip->ButtonOpenFolder), 300);
    QString during;
    const qint64 held = handIn(
        s, boxes,
        [&] {
            during = s.memo->toPlainText();
            return !shown.isEmpty() && during.contains(shown);
        },
        errorBoxes);
    // Far below the 10 s a request may take before it counts as lost.
    QCOMPARE_LT(held, 2500);
    if (!shown.isEmpty())
        QVERIFY2(during.contains(shown), qPrintable(during));
    QCOMPARE(boxes.boxes().size(), 1 + errorBoxes);
    QVERIFY(!s.window->HandedIn);
    QVERIFY(s.window->isVisible());
    QCOMPARE_LT(heldMs(s.window->Strip->ButtonPrior), 300);
    QCOMPARE(s.window->Strip->TaskNo, 1);
    QCOMPARE(mSystem(), QString());
    QCOMPARE(testdb::count(u"sheethandin"_s), 0);

    // Back: a try on its way may store the hand-in by itself; else the student hands in again.
    m_proxy->setMode(Mode::Pass);
    QTRY_VERIFY(!s.busy());
    if (!s.window->HandedIn)
        handIn(s, boxes, [&] { return false; });
    QTRY_VERIFY_WITH_TIMEOUT(s.window->HandedIn, 15000);
    if (program == u"FileTask")
        QCOMPARE(mSystem(), u"0"_s);
    else
        QCOMPARE(testdb::count(u"sheethandin"_s), 1);
}

void tst_TaskFaults::handInSentAgainIsStoredOnce_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("waiting"); // what the result window says meanwhile
    QTest::newRow("FileTask") << u"FileTask"_s << u"filetest"_s
                              << u"   成绩还没有保存到服务器，正在自动重试："_s;
    QTest::newRow("SheetTask") << u"SheetTask"_s << u"handin"_s
                               << u"   答卷还没有保存到服务器，正在自动重试："_s;
}

// The service stores the hand-in but its reply is lost; the station keeps trying while the
// service is gone, and once it is back its repeat is the same hand-in, stored once.
void tst_TaskFaults::handInSentAgainIsStoredOnce()
{
    QFETCH(QString, program);
    QFETCH(QString, request);
    QFETCH(QString, waiting);
    DialogScript boxes;
    Station s = open(program, m_markId);
    QVERIFY(writeFile(s.window->WorkFolderPath + u"/1.txt"_s, "done")); // FileTask's first task
    m_proxy->loseRepliesTo(request);
    QString during;
    handIn(s, boxes, [&] {
        during = s.memo->toPlainText();
        return during.contains(waiting);
    });
    QVERIFY2(during.contains(waiting), qPrintable(during));
    QVERIFY(m_proxy->lostReplies() >= 1);
    QVERIFY(!s.window->HandedIn);
    // Stored already, though the station does not know.
    if (program == u"FileTask")
        QVERIFY(!mSystem().isEmpty());
    else
        QCOMPARE(testdb::count(u"sheethandin"_s), 1);

    m_proxy->setMode(Mode::Gone);
    QTest::qWait(1500);
    m_proxy->setMode(Mode::Pass);
    // The retry on its timer ends the test by itself.
    QTRY_VERIFY_WITH_TIMEOUT(s.window->HandedIn, 20000);
    QVERIFY(!s.window->isVisible());
    if (program == u"FileTask") {
        QCOMPARE(mSystem(), u"10"_s);
        QCOMPARE(testdb::count(u"testrecord"_s), 1);
    } else {
        QCOMPARE(testdb::count(u"sheethandin"_s), 1);
        QCOMPARE(testdb::count(u"sheethandinfile"_s), 2);
    }
    QCOMPARE(boxes.boxes().size(), 1);
}

QTEST_MAIN(tst_TaskFaults)
#include "tst_taskfaults.moc"
