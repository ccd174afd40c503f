// SPDX-License-Identifier: GPL-3.0-or-later
#include "formmain.h"

#include "answerqueue.h"
#include "background.h"
#include "core/platform.h"
#include "core/workfolder.h"
#include "ffingering.h"
#include "formexam.h"
#include "formlogin.h"
#include "framearea.h"
#include "fuchinese.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/named.h"
#include "login.h"
#include "net/retryingrequest.h"
#include "net/service.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace client {

using core::StationLink;

// One exam component: its button, classroom flag and mark score, and for the operation
// tests the program, its window class and the refusal while it runs.
struct Component
{
    // A pointer to member, applied as this->*button, so these shared descriptions need no FormMain
    // object when they are built.
    QPushButton* FormMain::*button;
    // Field of the classroom row; FormShow hides the button unless its value is "T".
    QString flag;
    // Field of the mark row; any text in it means the component has been taken.
    QString score;
    // Opening words of the refusal, placed before the score by refuseTakenComponent.
    QString refusal;
    QString captionPrefix;
    // This field and the next two stay empty for the typing tests and the theory paper, which open
    // inside the client.
    QString program = {};
    QString windowClass = {};
    QString running = {};
};

namespace {

// Built on first use and then the same object on each call; openTypingTest relies on that when it
// compares addresses.
const Component& english()
{
    static const Component c{&FormMain::ButtonEnglist, QStringLiteral("Englist"),
                             QStringLiteral("mEnglist"), QStringLiteral("你的英文打字成绩为  "),
                             QStringLiteral("英文打字")};
    return c;
}

const Component& chinese()
{
    static const Component c{&FormMain::ButtonChinese, QStringLiteral("Chinese"),
                             QStringLiteral("mChinese"), QStringLiteral("你的中文成绩为  "),
                             QStringLiteral("中文打字")};
    return c;
}

// Only the button and the flag are filled in, since ButtonLiLunClick does not pass this component
// to refuseTakenComponent.
const Component& theory()
{
    static const Component c{&FormMain::ButtonLiLun, QStringLiteral("LiLun"), {}, {}, {}};
    return c;
}

// The values follow the field order of Component. The window class serves three purposes: refusing
// a second start, waiting for the program to announce itself, and keeping the client open in
// FormClose.
const Component& fileTask()
{
    static const Component c{
        &FormMain::ButtonWindows,     QStringLiteral("Windows"),
        QStringLiteral("mSystem"),    QStringLiteral("你的系统操作考试成绩为  "),
        QStringLiteral("系统操作"),   QStringLiteral("FileTask"),
        StationLink::fileTaskClass(), QStringLiteral("现在正在  windows  考试过程中.....!")};
    return c;
}

const Component& sheetTask()
{
    static const Component c{
        &FormMain::ButtonExcel,        QStringLiteral("Excel"),
        QStringLiteral("mExcel"),      QStringLiteral("你的Excel考试成绩为  "),
        QStringLiteral("Excel考试"),   QStringLiteral("SheetTask"),
        StationLink::sheetTaskClass(), QStringLiteral("现在正在  EXCEL  考试过程中.....!!!!")};
    return c;
}

// The design text of the grade and class labels, which nothing fills.
const QString kBlankLabel(9, u' ');

// How long an operation test's button stays disabled for a program that does not announce
// itself.
constexpr std::chrono::seconds kOperationTestStart{5};

} // namespace

// Builds the whole window but contacts no student data yet: the classroom row is read into the
// context and the login runs in FormShow, which setVisible hands to the station as a condition for
// showing the window.
FormMain::FormMain(QWidget* parent) : QMainWindow(parent), m_station(StationLink::clientClass())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("电脑考试"));
    setFont(gui::songFont(16));
    resize(1024, 720);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    // Its labels and buttons are on the accessibility bus with their captions as their names.
    MdiArea = new FrameArea(central);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    // Resizes of the viewport are watched because the background picture is drawn to its exact
    // size.
    MdiArea->viewport()->installEventFilter(this);
    // The stretch factor gives the frame all height that the fixed progress bar below leaves over.
    layout->addWidget(MdiArea, 1);

    // The labels and buttons lie on the frame's background; the test windows open above them.
    addLabel("Label1", QStringLiteral("年级"), 30, 40, 56);
    Labelgrade = addLabel("Labelgrade", kBlankLabel, 90, 40, 200);
    addLabel("Label2", QStringLiteral("班别"), 30, 80, 56);
    LabelClass = addLabel("LabelClass", kBlankLabel, 90, 80, 200);
    addLabel("Label3", QStringLiteral("学号"), 30, 120, 56);
    LabelsNo = addLabel("LabelsNo", QString(), 90, 120, 200);
    addLabel("Label4", QStringLiteral("姓名"), 30, 160, 56);
    LabelName = addLabel("LabelName", QString(), 90, 160, 200);

    ButtonEnglist = addButton("ButtonEnglist", QStringLiteral("英文打字"), 220);
    ButtonChinese = addButton("ButtonChinese", QStringLiteral("中文打字"), 280);
    ButtonWindows = addButton("ButtonWindows", QStringLiteral("操作系统"), 340);
    ButtonExcel = addButton("ButtonExcel", QStringLiteral("Excel考试"), 400);
    ButtonLiLun = addButton("ButtonLiLun", QStringLiteral("理论考试"), 460);
    connect(ButtonEnglist, &QPushButton::clicked, this, &FormMain::ButtonEnglistClick);
    connect(ButtonChinese, &QPushButton::clicked, this, &FormMain::ButtonChineseClick);
    connect(ButtonWindows, &QPushButton::clicked, this, &FormMain::ButtonWindowsClick);
    connect(ButtonExcel, &QPushButton::clicked, this, &FormMain::ButtonExcelClick);
    connect(ButtonLiLun, &QPushButton::clicked, this, &FormMain::ButtonLiLunClick);

    ProgressBar = new QProgressBar(central);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Zero means idle: FormClose reads any other value as a test in progress.
    ProgressBar->setRange(0, 20);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(22);
    layout->addWidget(ProgressBar);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &FormMain::TimerTimer);

    // Must come after the labels are made, because the dialog keeps the two pointers and writes
    // the student's number and name through them.
    formLogin = new FormLogin(context, LabelsNo, LabelName, this);

    connect(&m_station.link(), &StationLink::messageReceived, this, &FormMain::RestoreClient);
}

FormMain::~FormMain() = default;

bool FormMain::isAnnounced() const
{
    // link() is not callable on a const station, hence the cast; the call only asks for a state.
    return const_cast<gui::Station&>(m_station).link().isAnnounced();
}

// The viewport is the parent, so the label lies inside the frame and its coordinates count from
// the frame's corner.
QLabel* FormMain::addLabel(const char* name, const QString& text, int x, int y, int w)
{
    auto* label = gui::named<QLabel>(name, text, MdiArea->viewport());
    label->setGeometry(x, y, w, 28);
    return label;
}

// Buttons are 40 high and the constructor places them 60 apart, which leaves gaps of 20: the one
// at 220 ends at 260 and the next starts at 280.
QPushButton* FormMain::addButton(const char* name, const QString& caption, int y)
{
    auto* button = gui::named<QPushButton>(name, caption, MdiArea->viewport());
    button->setFont(gui::songFont(14));
    button->setGeometry(40, y, 150, 40);
    return button;
}

// The picture is made anew for each size. The event still goes on to the base class, so the
// viewport handles its resize as usual.
bool FormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MdiArea->viewport() && event->type() == QEvent::Resize)
        MdiArea->setBackground(QPixmap::fromImage(client::background(MdiArea->viewport()->size())));
    return QMainWindow::eventFilter(watched, event);
}

// show() ends up here, which makes this the gate for the window: if the station or FormShow says
// no, the call returns and the window is not shown. Hiding passes without a check.
void FormMain::setVisible(bool visible)
{
    if (visible &&
        !m_station.allowsShow(this, [this](const QJsonObject& row) { return FormShow(row); }))
        return;
    QMainWindow::setVisible(visible);
}

// Runs the steps before the window may show, in a fixed order: fill the context from the classroom
// row, stop if no class is admitted, hide the components that are off, log in, resume the waiting
// answers, clean the work folder. False at any step keeps the window from showing.
bool FormMain::FormShow(const QJsonObject& classroom)
{
    context.ClassroomKey = m_station.classroomKey();
    context.Grade = net::text(classroom, QStringLiteral("nowGrade"));
    context.ClassName = net::text(classroom, QStringLiteral("nowClass"));
    context.ExamName = net::text(classroom, QStringLiteral("nowExam"));
    context.TestDisk = net::text(classroom, QStringLiteral("testdisk"));
    if (context.ClassName.isEmpty()) {
        gui::Dialogs::refuse(this, QStringLiteral("老师还没有允许你登陆，请稍侯........."));
        return false;
    }
    // Any value other than "T" hides the button, an empty one included.
    for (const Component* c : {&english(), &chinese(), &theory(), &fileTask(), &sheetTask()}) {
        if (net::text(classroom, c->flag) != u"T")
            (this->*(c->button))->hide();
    }
    // A student id already in the context skips the dialog, because the right side is evaluated
    // only when the id is empty.
    if (context.StudentId.isEmpty() && formLogin->exec() != QDialog::Accepted)
        return false;
    // Answers an earlier run could not store go to the service now, not when the paper opens;
    // closing the client counts them while they wait.
    AnswerQueue::instance()->resume(context.StudentId, context.ExamName);
    // Has to follow the login, which fills LabelName; the folder is found by that name.
    DeleteStudentFolder();
    return true;
}

// Reads the classroom row afresh each time, so a start given by the teacher counts at the next
// click. Any text in begintest means begun.
bool FormMain::CheckTestBegun()
{
    if (!net::text(m_station.readClassroom(), QStringLiteral("begintest")).isEmpty())
        return true;
    gui::Dialogs::refuse(this, QStringLiteral("老师还没有允许你进行考试，请稍侯........."));
    return false;
}

QJsonObject FormMain::readMark()
{
    return markFrom(gui::request(QStringLiteral("mark"), markRequest(context.StudentId)));
}

// True means the test must not open. The check is for text, not for a value, so a score of "0"
// also counts as taken. With "85" for the English test the refusal reads 你的英文打字成绩为  85
// 分，不能再考......... and the button changes to 英文打字85分.
bool FormMain::refuseTakenComponent(const Component& c, const QJsonObject& mark)
{
    const QString score = net::text(mark, c.score);
    if (score.isEmpty())
        return false;
    gui::Dialogs::refuse(this, c.refusal + score + QStringLiteral("  分，不能再考........."));
    QPushButton* button = this->*(c.button);
    button->setText(c.captionPrefix + score + u'分');
    button->hide();
    button->show();
    return true;
}

void FormMain::ButtonEnglistClick()
{
    gui::guarded(this, [this] { openTypingTest(english()); });
}

void FormMain::ButtonChineseClick()
{
    gui::guarded(this, [this] { openTypingTest(chinese()); });
}

// The begin flag is checked first, so before the start no mark is requested. Both checks ask the
// service again on each click.
void FormMain::openTypingTest(const Component& test)
{
    if (!CheckTestBegun() || refuseTakenComponent(test, readMark()))
        return;
    // Compares addresses, not contents; it holds because english() returns one static object.
    if (&test == &english())
        openEnglishTyping();
    else
        openChineseTyping();
}

void FormMain::ButtonWindowsClick()
{
    gui::guarded(this, [this] { startOperationTest(fileTask()); });
}

void FormMain::ButtonExcelClick()
{
    gui::guarded(this, [this] { startOperationTest(sheetTask()); });
}

// The score is checked before the begin flag here, the other way round from the typing tests.
void FormMain::startOperationTest(const Component& test)
{
    // Disabled until the test's program has announced itself, so a double click starts one.
    QPushButton* button = this->*(test.button);
    button->setEnabled(false);
    bool started = false;
    // Runs on each way out, exceptions included, so a refused or failed start gives the button
    // back. After a successful start it does nothing and whenAnnounced takes over.
    const auto enableUnlessStarted = qScopeGuard([&] {
        if (!started)
            button->setEnabled(true);
    });
    if (refuseTakenComponent(test, readMark()) || !CheckTestBegun())
        return;
    // A window of this class means that the program is already running, perhaps started before the
    // client itself was; a second one is refused.
    if (StationLink::exists(test.windowClass)) {
        gui::Dialogs::refuse(this, test.running);
        return;
    }
    // The id comes from the mark row and is handed to the program on its start, so it must be read
    // first.
    context.MarkId = net::text(readMark(), QStringLiteral("mID"));
    minimiseClient();
    if (!core::startOperationTest(test.program, context.MarkId)) {
        // Left minimised, the client would wait for a test that never comes.
        RestoreClient(core::RestoreClientMessage);
        gui::Dialogs::error(this, QStringLiteral("无法启动考试程序 %1，请找老师处理")
                                      .arg(core::operationTestProgram(test.program)));
        return;
    }
    // Set only once the program has been started; from here the guard leaves the button disabled.
    started = true;
    // The button comes back when the program's window class is announced, or after
    // kOperationTestStart if it is not.
    core::whenAnnounced(test.windowClass, kOperationTestStart, button,
                        [button] { button->setEnabled(true); });
}

// The button stays disabled while the paper is built. buildPaper processes events, so a second
// click could otherwise open a second paper in the middle of the first.
void FormMain::ButtonLiLunClick()
{
    ButtonLiLun->setEnabled(false);
    // Stays false unless the check runs to its end, so a check that fails with an exception is
    // treated like a test that has not begun.
    bool begun = false;
    gui::guarded(this, [&] { begun = CheckTestBegun(); });
    if (!begun) {
        ButtonLiLun->setEnabled(true);
        return;
    }
    // The ticks arrive while buildPaper processes events, which keeps the bar moving during the
    // build.
    Timer->start();
    gui::guarded(this, [this] { openTheoryPaper(); });
    ButtonLiLun->setEnabled(true);
    Timer->stop();
    // A value left above zero would make FormClose refuse to close the client while the test is
    // on.
    ProgressBar->setValue(0);
}

// Reaching the maximum wraps to 0 at once: after 19 comes 0, and 20 is never set. At 100 ms a tick
// one sweep takes about two seconds.
void FormMain::TimerTimer()
{
    const int next = qMin(ProgressBar->value() + 1, ProgressBar->maximum());
    ProgressBar->setValue(next == ProgressBar->maximum() ? 0 : next);
}

// The area wraps the widget in a subwindow that becomes its parent, so deleting the subwindow, as
// FormClose does, frees the test too.
void FormMain::openChild(QWidget* child)
{
    MdiArea->addSubWindow(child)->showMaximized();
}

// The unique_ptr owns the test until start() has succeeded; only then does release() hand it to
// the subwindow. A start that returns false or throws frees it here.
void FormMain::openEnglishTyping()
{
    auto test = std::make_unique<Ffingering>(context, TypingHost{ProgressBar, ButtonEnglist});
    if (test->start())
        openChild(test.release());
}

void FormMain::openChineseTyping()
{
    auto test = std::make_unique<FUChinese>(context, TypingHost{ProgressBar, ButtonChinese});
    if (test->start())
        openChild(test.release());
}

// Unlike the typing tests, the paper is shown before it is filled, so the student can work on the
// first questions while the rest are added.
void FormMain::openTheoryPaper()
{
    auto* paper = new FormExam(context);
    // Closing the paper during the build frees this window; the QPointer then becomes null and the
    // delete below does nothing.
    QPointer<QMdiSubWindow> window = MdiArea->addSubWindow(paper);
    window->showMaximized();
    try {
        paper->buildPaper(); // returns early when the student closes the paper meanwhile
    } catch (const core::Failure&) {
        // A half-built paper would look like a whole one.
        delete window;
        // Passed on to gui::guarded in ButtonLiLunClick, after which the button and the progress
        // bar are reset.
        throw;
    }
}

int FormMain::unsavedAnswers() const
{
    return AnswerQueue::instance()->pending();
}

// The answer starts as false, so if FormClose throws, for instance because the classroom row
// cannot be read, the event is ignored and the client stays open.
void FormMain::closeEvent(QCloseEvent* event)
{
    bool close = false;
    gui::guarded(this, [&] { close = FormClose(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

// Returns true only when nothing holds the client open. The order matters: a running test refuses
// first, then an open window is removed, then the operation tests and unsaved scores are checked,
// and the student is questioned last.
bool FormMain::FormClose()
{
    const QJsonObject classroom = m_station.readClassroom();
    // Both conditions are needed: the bar alone may move without a begun test. The typing tests
    // are given this same bar through TypingHost.
    if (ProgressBar->value() != 0 && !net::text(classroom, QStringLiteral("begintest")).isEmpty()) {
        gui::Dialogs::refuse(this, QStringLiteral("现在正在考试考试过程中.....，不能退出!!!!"));
        return false;
    }
    // An open test window goes first, without its own close steps; the student closes again.
    if (const QList<QMdiSubWindow*> children = MdiArea->subWindowList(); !children.isEmpty()) {
        // There may be no active subwindow, in which case the last in the list goes. One window is
        // removed per attempt, so with two open the third attempt gets past this point.
        QMdiSubWindow* active = MdiArea->activeSubWindow();
        delete (active ? active : children.last());
        return false;
    }
    // The operation tests are programs of their own, so they are recognised by window class and
    // not by a child window.
    if (StationLink::exists(StationLink::sheetTaskClass())) {
        gui::Dialogs::refuse(this,
                             QStringLiteral("现在正在  EXCEL  考试过程中.....，不能退出!!!!"));
        return false;
    }
    if (StationLink::exists(StationLink::fileTaskClass())) {
        gui::Dialogs::refuse(this,
                             QStringLiteral("现在正在  windows  考试过程中.....，不能退出!!!!"));
        return false;
    }
    // Asked last, when nothing else keeps the client open; the answers wait in the journal.
    // A typing score still on its way to the service would be lost with the program.
    const auto writes = QCoreApplication::instance()->findChildren<net::RetryingRequest*>();
    // findChildren searches the whole tree below the application object, so a score request is
    // counted only if its chain of parents leads there.
    if (std::any_of(writes.begin(), writes.end(),
                    [](const net::RetryingRequest* w) { return !w->isStored(); })) {
        gui::Dialogs::refuse(this, QStringLiteral("成绩还在保存到服务器，请等保存完成后再退出。"));
        return false;
    }
    if (const int n = unsavedAnswers(); n > 0) {
        const QString question = QStringLiteral("还有 %1 道题的答案尚未保存到服务器，现在退出，"
                                                "这些答案会在下次打开试卷时继续保存。确定退出吗？")
                                     .arg(n);
        if (!gui::Dialogs::confirm(this, question, gui::Dialogs::DefaultNo))
            return false;
    }
    // Reached only when the close is certain, so a refused or cancelled close leaves the folder
    // alone.
    DeleteStudentFolder();
    return true;
}

// Called when the client opens and when it closes, so one student's files do not stay for the
// next. An empty LabelName means that nobody has logged in and there is no folder to name.
void FormMain::DeleteStudentFolder()
{
    // A practical test still running (the client was restarted meanwhile) works in the folder.
    if (LabelName->text().isEmpty() || core::operationTestRunning())
        return;
    const QString folder = core::workFolder(
        core::platform::driveFolder(m_station.settings(), context.TestDisk), LabelName->text());
    // An empty path means no folder was determined, and it must not reach a call that deletes a
    // whole tree.
    if (!folder.isEmpty())
        core::removeFolderTree(folder);
}

void FormMain::minimiseClient()
{
    // Only the minimised flag is added; a maximised window keeps that state and has it again once
    // RestoreClient clears the flag.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void FormMain::RestoreClient(int message)
{
    // The link's signal delivers each message here, so others are dropped. startOperationTest
    // calls this directly with the same number to undo its minimising.
    if (message != core::RestoreClientMessage)
        return;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Before a student is logged in, the login dialog is what there is to bring forward.
    QWidget* front = formLogin->isVisible() ? static_cast<QWidget*>(formLogin) : this;
    front->raise();
    front->activateWindow();
}

} // namespace client
