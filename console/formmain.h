// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/examcontrol.h"
#include "admin/grid.h"
#include "admin/resets.h"
#include "admin/sheetgrader.h"
#include "consolesession.h"
#include "core/settings.h"
#include "core/sql.h"
#include "gui/dialogs.h"
#include "gui/firstshow.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QUrl;
class QPushButton;
class QTableWidget;
class QTimer;

namespace console {

class FormAudit;
class FormChooseQuestion;
class Formanalyze;
class FormOutPut;
class FormChooseStudents;
class FormSystemSet;
class FormsetArticle;

// The teacher console's main window: start-up, the exam buttons and the live score grid.
class FormMain : public QWidget
{
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);
    ~FormMain() override;

    ConsoleSession session;
    // Grades the spreadsheet hand-ins as they arrive, from the window's first showing on.
    admin::SheetGrader sheetGrader;

    // Reloads the status grid for CurGrade, CurClass and CurExam. A failure shows its box
    // once; while the refreshes that follow keep failing (the server out of reach) they
    // stay silent, and the first one that succeeds shows the grid again.
    void RefreshGrid();
    // The records the grid shows, in grid order (none after a failed refresh).
    const core::Rows& gridRows() const { return m_gridRows; }
    // True when start-up could not connect; the window then never shows.
    bool connectionFailed() const { return m_connectionFailed; }

    QFrame* PanelButtons;
    QPushButton* BitBtnAddQuestion;
    QPushButton* BitBtnAddstudents;
    QPushButton* BitBtnprepare;
    QPushButton* BitBtnBegin;
    QPushButton* BitBtnEndExam;
    QPushButton* BitBtnanalyze;
    QPushButton* BitBtnSetSystem;
    QPushButton* BitBtnClose;
    // The database server the console is on: with a standby listed, which one is the primary.
    QLabel* LabelServer;
    QTableWidget* StringGridShow;
    QMenu* PopupMenuMain;
    QProgressBar* ProgressBarMain;
    QTimer* TimerShow;

    // The console's other windows, created once with the main window.
    FormChooseQuestion* formChooseQuestion;
    Formanalyze* formanalyze;
    FormSystemSet* formSystemSet;
    FormChooseStudents* formChooseStudents;
    FormsetArticle* formsetArticle;
    FormOutPut* formOutPut;
    FormAudit* formAudit = nullptr; // "查看记录", made at its first use

    // Test hook: opens a hand-in's workbooks instead of the desktop's program; empty restores it.
    using WorkbookOpener = std::function<bool(const QUrl&)>;
    static void setWorkbookOpener(WorkbookOpener opener);

    void setVisible(bool visible) override;

private:
    void FormShow();
    void TimerShowTimer();
    void BitBtnAddQuestionClick();
    void BitBtnAddstudentsClick();
    void BitBtnprepareClick();
    void BitBtnBeginClick();
    void BitBtnEndExamClick();
    void BitBtnanalyzeClick();
    void BitBtnSetSystemClick();
    void BitBtnCloseClick();
    void applyStage(admin::ExamStage stage);
    // The window title names the theory set chosen (or restored from the classroom row).
    void showCurrentSet();
    // The exam of the classroom row: its stored choice, and an exam in progress. Throws.
    void readClassroomRow();
    QPushButton* addButton(const char* name, const QString& caption, int x, int w, int h);
    // Shows long work on the progress bar; the timer's refresh waits until it is over.
    void showProgress(qint64 done, qint64 total);

    // The grid's pop-up menu.
    void buildButtons();
    void buildGrid();
    void buildPopupMenu();
    void NClearOneClick();
    void N2Click();
    void N1Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void Excel1Click();
    void N8Click();
    void NRecordClick();
    void NOpenHandinClick();
    // The selected row's sid and its student as the teacher reads it; false when none is.
    bool selectedStudent(int* sid, QString* who) const;
    void reset(const admin::ResetAction& action);
    // Empties the grid and reads it again; false with the failure's text.
    bool loadGrid(gui::ErrorWords* failure);

    core::Settings m_settings;
    admin::GridReader m_grid;
    core::Rows m_gridRows;
    admin::EorderGenerator m_eorder;
    gui::FirstShow m_firstShow;
    bool m_connectionFailed = false;
    bool m_refreshing = false;
    bool m_gridFailing = false; // the last refresh failed and its box was shown
    bool m_busy = false;
    bool m_rowRead = false; // the classroom row was read since start-up
    QElapsedTimer m_progressClock;
    std::unique_ptr<QTemporaryDir> m_handinDir; // the opened hand-ins, removed at the end
};

} // namespace console
