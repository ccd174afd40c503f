// SPDX-License-Identifier: GPL-3.0-or-later
#include "formmain.h"

#include "admin/examconfig.h"
#include "core/database.h"
#include "formanalyze.h"
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "formoutput.h"
#include "formsetarticle.h"
#include "formsystemset.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "connect.h"
#include "gui/named.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace console {

using admin::ExamStage;
using gui::Dialogs;

namespace {

// Runs the main window of the exam console: a row of exam buttons over a grid of the class's
// students. The constructor only builds widgets and dialogs; the first showing connects to the
// database, reads the classroom row into session and starts a timer. Each tick then reloads the
// grid through RefreshGrid and loadGrid. The session's grade, class and exam decide what the grid
// reads, and m_gridRows keeps the rows behind the cells shown. The row is retried on later ticks
// if the first read failed.
const QColor kPanelColour(183, 207, 227);
const QColor kGridColour(208, 223, 187);
const QColor kFlaggedColour(255, 200, 120);
const QColor kHeadingColour(184, 228, 193);

} // namespace

// Nothing here reads the database, as the connection is made only in FormShow. Each build call
// comes before the addWidget that uses the widget it creates.
FormMain::FormMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("考试系统"));
    setFont(gui::songFont(16));
    resize(833, 567);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildButtons();
    layout->addWidget(PanelButtons);
    buildGrid();
    layout->addWidget(StringGridShow, 1);

    buildPopupMenu();

    ProgressBarMain = new QProgressBar(this);
    ProgressBarMain->setObjectName(QStringLiteral("ProgressBarMain"));
    ProgressBarMain->setFixedHeight(27);
    ProgressBarMain->setTextVisible(false);
    ProgressBarMain->setRange(0, 100);
    ProgressBarMain->setValue(0);
    layout->addWidget(ProgressBarMain);

    TimerShow = new QTimer(this);
    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    // Ten seconds between refreshes. The timer is not started here but in FormShow, once there is
    // a connection.
    TimerShow->setInterval(10000);
    connect(TimerShow, &QTimer::timeout, this, &FormMain::TimerShowTimer);

    // Gets the address of the key, not its value, because FormShow fills the key in later. The
    // member belongs to this window, which also owns the dialog as its parent.
    formChooseQuestion = new FormChooseQuestion(&session.ClassroomKey, this);
    formanalyze = new Formanalyze(this);
    formSystemSet = new FormSystemSet(session, this);
    formChooseStudents = new FormChooseStudents(this);
    formsetArticle = new FormsetArticle(this);
    formOutPut = new FormOutPut(this);
    // The dialogs are linked only after all of them exist. They share single instances, so the
    // analysis dialog opens the same choosing windows that this window holds.
    formSystemSet->formsetArticle = formsetArticle;
    formSystemSet->formOutPut = formOutPut;
    formanalyze->formChooseStudents = formChooseStudents;
    formanalyze->formChooseQuestion = formChooseQuestion;
}

// The panel of the exam buttons, with the server's name below them.
void FormMain::buildButtons()
{
    PanelButtons = new QFrame(this);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    PanelButtons->setFixedHeight(89);
    PanelButtons->setAutoFillBackground(true);
    QPalette pal = PanelButtons->palette();
    pal.setColor(QPalette::Window, kPanelColour);
    PanelButtons->setPalette(pal);

    // The buttons stand at fixed positions, not in a layout, so a wider button or a longer caption
    // means moving its neighbours by hand.
    BitBtnAddQuestion = addButton("BitBtnAddQuestion", QStringLiteral("选择试题"), 20, 80, 37);
    BitBtnAddstudents = addButton("BitBtnAddstudents", QStringLiteral("选择学生"), 119, 80, 37);
    BitBtnprepare = addButton("BitBtnprepare", QStringLiteral("允许登陆"), 218, 88, 39);
    BitBtnBegin = addButton("BitBtnBegin", QStringLiteral("开始考试"), 317, 80, 37);
    BitBtnEndExam = addButton("BitBtnEndExam", QStringLiteral("考毕收卷"), 416, 80, 37);
    BitBtnanalyze = addButton("BitBtnanalyze", QStringLiteral("试题分析"), 515, 80, 37);
    BitBtnSetSystem = addButton("BitBtnSetSystem", QStringLiteral("设置"), 614, 80, 37);
    BitBtnClose = addButton("BitBtnClose", QStringLiteral("退出"), 714, 80, 37);
    // Nothing can be begun or ended before an exam has been prepared or restored; from then on
    // applyStage decides.
    BitBtnBegin->setEnabled(false);
    BitBtnEndExam->setEnabled(false);
    LabelServer = new QLabel(PanelButtons);
    LabelServer->setObjectName(QStringLiteral("LabelServer"));
    LabelServer->setFont(gui::songFont(13));
    // The tallest button ends at 22 + 39 = 61, so the label at 64 stays clear of it and ends at
    // 86, inside the panel's 89.
    LabelServer->setGeometry(20, 64, 790, 22);
    connect(BitBtnAddQuestion, &QPushButton::clicked, this, &FormMain::BitBtnAddQuestionClick);
    connect(BitBtnAddstudents, &QPushButton::clicked, this, &FormMain::BitBtnAddstudentsClick);
    connect(BitBtnprepare, &QPushButton::clicked, this, &FormMain::BitBtnprepareClick);
    connect(BitBtnBegin, &QPushButton::clicked, this, &FormMain::BitBtnBeginClick);
    connect(BitBtnEndExam, &QPushButton::clicked, this, &FormMain::BitBtnEndExamClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &FormMain::BitBtnCloseClick);
    connect(BitBtnSetSystem, &QPushButton::clicked, this, &FormMain::BitBtnSetSystemClick);
    connect(BitBtnanalyze, &QPushButton::clicked, this, &FormMain::BitBtnanalyzeClick);
}

void FormMain::buildGrid()
{
    StringGridShow = new QTableWidget(0, admin::kGridColumns, this);
    StringGridShow->setObjectName(QStringLiteral("StringGridShow"));
    StringGridShow->setHorizontalHeaderLabels(admin::gridHeadings());
    StringGridShow->verticalHeader()->hide();
    StringGridShow->verticalHeader()->setDefaultSectionSize(23);
    StringGridShow->horizontalHeader()->setDefaultSectionSize(60);
    StringGridShow->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGridShow->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    StringGridShow->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridShow->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridShow->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridShow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridShow->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGridShow->setContextMenuPolicy(Qt::CustomContextMenu);
    // name() writes a colour as hexadecimal, which the style sheet understands: 208, 223, 187
    // becomes #d0dfbb.
    StringGridShow->setStyleSheet(QStringLiteral("QTableWidget { background-color: %1; }"
                                                 "QHeaderView::section { background-color: %2; }")
                                      .arg(kGridColour.name(), kHeadingColour.name()));
    // A width is set only for as many columns as the list names; the others keep the default of
    // 60.
    const QList<int> widths = admin::gridDesignWidths();
    for (int c = 0; c < widths.size(); ++c)
        StringGridShow->setColumnWidth(c, widths.at(c));
}

FormMain::~FormMain() = default;

// Puts the button on PanelButtons at a fixed height of 22 from its top, so the panel must exist
// first.
QPushButton* FormMain::addButton(const char* name, const QString& caption, int x, int w, int h)
{
    auto* b = gui::named<QPushButton>(name, caption, PanelButtons);
    b->setGeometry(x, 22, w, h);
    return b;
}

// Overridden so that the start-up work runs before the window appears. A request to show goes on
// to QWidget only if m_firstShow allows it; hiding skips the check.
void FormMain::setVisible(bool visible)
{
    if (visible && !m_firstShow.allows([this] {
            // Centres the window by subtracting its own middle from the screen's. With 1920 by
            // 1080 available from the origin, 959,539 less 416,283 puts the 833 by 567 window at
            // 543,256.
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
            FormShow();
            return !m_connectionFailed;
        }))
        return;
    QWidget::setVisible(visible);
}

// The connection comes first because all that follows needs its settings. On failure the grader
// and the timer are never started, and the flag makes the callback in setVisible answer false.
void FormMain::FormShow()
{
    if (!connectAtStartup(this, consoleConnectFailure(), &m_settings)) {
        m_connectionFailed = true;
        return;
    }
    // Must be set before the row is read: readClassroomRow looks the row up by this key, and so
    // does the dialog that holds its address.
    session.ClassroomKey = m_settings.classroom;
    sheetGrader.start(m_settings);
    // A row that cannot be read now (the server is away) is read again at the next refresh.
    m_rowRead = gui::guarded(this, [this] { readClassroomRow(); });
    TimerShow->start();
    // Fills the grid at once instead of leaving it empty for the first ten seconds.
    RefreshGrid();
    StringGridShow->setColumnWidth(0, 0);
    // Hidden from view only: loadGrid still fills column 0, so the column numbers used elsewhere
    // do not shift.
    StringGridShow->setColumnHidden(0, true);
    StringGridShow->setColumnWidth(12, 160);
}

// Lets a failed read throw to its caller: FormShow shows a box through guarded, while
// TimerShowTimer stays silent and tries again.
void FormMain::readClassroomRow()
{
    const core::Record row = admin::classroomRow(session.ClassroomKey);
    // A lab configured before this start goes on with what "选择试题" stored.
    const admin::StoredChoice stored = admin::storedChoice(row);
    session.CurExam = stored.exam;
    session.CurLilunSet = stored.lilunSet;
    // An empty grade means the row names no class to resume, so the buttons and the session's
    // class are left as they are.
    if (!row.text(QStringLiteral("nowgrade")).isEmpty()) {
        applyStage(ExamStage::Restored);
        session.CurGrade = row.text(QStringLiteral("nowgrade"));
        session.CurClass = row.text(QStringLiteral("nowClass"));
    }
    showCurrentSet();
}

// Turns a stage into the enabled state of the five exam buttons. Analysis, settings and exit are
// not touched, so they remain as they were.
void FormMain::applyStage(ExamStage stage)
{
    const admin::ExamButtons b = admin::examButtons(stage);
    BitBtnAddQuestion->setEnabled(b.addQuestion);
    BitBtnAddstudents->setEnabled(b.addStudents);
    BitBtnprepare->setEnabled(b.prepare);
    BitBtnBegin->setEnabled(b.begin);
    BitBtnEndExam->setEnabled(b.endExam);
}

// Returns false and fills `failure` when a read fails, leaving the box to RefreshGrid, which knows
// whether the outage is new.
bool FormMain::loadGrid(gui::ErrorWords* failure)
{
    // The old texts are blanked before the read, so a failed refresh does not leave outdated
    // scores on screen. Cells without an item are skipped.
    for (int r = 0; r < StringGridShow->rowCount(); ++r)
        for (int c = 0; c < StringGridShow->columnCount(); ++c)
            if (QTableWidgetItem* item = StringGridShow->item(r, c))
                item->setText(QString());
    // What the grid shows and the list that grading and the resets walk stay one.
    m_gridRows.clear();
    QSet<QString> flagged;
    try {
        m_gridRows = m_grid.read(session.CurGrade, session.CurClass, session.CurExam);
        flagged = m_grid.flagged(session.CurExam);
    } catch (const core::Failure& f) {
        *failure = gui::errorWords(f, QStringLiteral("读取考生名单"));
        return false;
    }
    const QList<QStringList> cells = admin::gridCells(m_gridRows);
    // Rows that remain keep their items, so a refresh changes texts in place and creates items
    // only for new rows.
    StringGridShow->setRowCount(int(cells.size()));
    for (int r = 0; r < cells.size(); ++r) {
        for (int c = 0; c < admin::kGridColumns; ++c) {
            QTableWidgetItem* item = StringGridShow->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                StringGridShow->setItem(r, c, item);
            }
            item->setText(cells.at(r).at(c));
            // A typing score whose record looks unlike a person's typing: "查看记录" says why.
            const bool odd = admin::isFlagged(flagged, m_gridRows.at(r), c);
            // The empty brush is needed because items are reused: without it, a cell once flagged
            // would stay coloured for whoever occupies that row next.
            item->setBackground(odd ? QBrush(kFlaggedColour) : QBrush());
            item->setToolTip(odd ? QStringLiteral("打字记录的节奏不像人打的，请看“查看记录”")
                                 : QString());
        }
    }
    return true;
}

void FormMain::RefreshGrid()
{
    // A timer tick while the error box of the last refresh is still open waits its turn.
    if (m_refreshing)
        return;
    m_refreshing = true;
    gui::ErrorWords failure;
    const bool loaded = loadGrid(&failure);
    // One box per outage, not one every ten seconds: the core reopens the connection by
    // itself, so the next tick after the server is back shows the grid again.
    const bool firstFailure = !loaded && !m_gridFailing;
    // Updated only after firstFailure has looked at the old value. With ticks failing, failing,
    // succeeding and failing, the box opens at the first and the fourth.
    m_gridFailing = !loaded;
    // SQLite has no server to name, so the label is left alone there.
    if (core::db::backend() != core::Backend::SQLite) {
        const QString server = core::db::connectedServer();
        LabelServer->setText(QStringLiteral("服务器: ") +
                             (server.isEmpty() ? QStringLiteral("未连接") : server));
    }
    // Comes after the label is updated, because the box blocks here and the window behind it
    // should already show the state of the connection.
    if (firstFailure)
        Dialogs::error(this, failure.text, failure.details);
    // Reset only once the box is closed; until then the timer keeps firing, and RefreshGrid turns
    // those calls away.
    m_refreshing = false;
}

void FormMain::TimerShowTimer()
{
    // Never in the middle of creating or grading an exam.
    if (m_busy)
        return;
    if (!m_rowRead) {
        try {
            // The flag is set only if the read did not throw, so the row is read until it succeeds
            // once and not again by the timer.
            readClassroomRow();
            m_rowRead = true;
        } catch (const core::Failure&) {
            return; // the start-up's box has said so; tried again at the next refresh
        }
    }
    RefreshGrid();
}

// exec() runs its own event loop, so the timer goes on refreshing the grid behind the open dialog.
void FormMain::BitBtnanalyzeClick()
{
    formanalyze->exec();
}

void FormMain::BitBtnSetSystemClick()
{
    formSystemSet->exec();
}

void FormMain::BitBtnCloseClick()
{
    close();
}

} // namespace console
