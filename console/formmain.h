#pragma once

#include "consolesession.h"
#include "core/settings.h"
#include "core/sql.h"
#include "grid.h"
#include "gui/firstshow.h"

#include <QWidget>

class FormChooseStudents;
class FormSystemSet;
class FormsetArticle;
class QFrame;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// The teacher console's main window: start-up, the exam buttons and the live score grid.
class FormMain : public QWidget
{
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);
    ~FormMain() override;

    ConsoleSession session;

    // Reloads the status grid for CurGrade, CurClass and CurExam.
    void RefreshGrid();
    // The records of the last refresh, in grid order; the grading pass walks them.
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
    QTableWidget* StringGridShow;
    QMenu* PopupMenuMain;
    QProgressBar* ProgressBarMain;
    QTimer* TimerShow;

    // The console's other windows, created once with the main window.
    FormSystemSet* formSystemSet;
    FormChooseStudents* formChooseStudents;
    FormsetArticle* formsetArticle;

    void setVisible(bool visible) override;

private:
    void FormShow();
    void TimerShowTimer();
    void BitBtnAddstudentsClick();
    void BitBtnSetSystemClick();
    void BitBtnCloseClick();
    void applyStage(console::ExamStage stage);
    QPushButton* addButton(const char* name, const QString& caption, int x, int w, int h);

    core::Settings m_settings;
    core::Statement ADOQuerySystemset;
    core::Statement ADOQueryGrid;
    core::Statement ADOQueryClassList;
    core::Rows m_gridRows;
    gui::FirstShow m_firstShow;
    bool m_connectionFailed = false;
    bool m_refreshing = false;
};
