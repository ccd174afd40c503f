// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clientcontext.h"
#include "gui/station.h"

#include <QJsonObject>
#include <QMainWindow>

class QLabel;
class QMdiArea;
class QProgressBar;
class QPushButton;
class QTimer;

namespace client {

struct Component;
class FormLogin;

// The student client's main window: the frame of the tests, the login, the begin check and
// the start of the two operation tests.
class FormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);
    ~FormMain() override;

    ClientContext context;

    // True when start-up ended the program (no connection, login not permitted or refused);
    // the window then never shows.
    bool ended() const { return m_station.ended(); }
    bool connectionFailed() const { return m_station.connectionFailed(); }
    // Whether this client holds the class "tandreltest"; a second client does not.
    bool isAnnounced() const;

    // The bar across the bottom: the busy indicator, and the typing tests' time bar.
    QProgressBar* progressBar() const { return ProgressBar; }

    // Reads begintest afresh; false (after its message) when the exam has not begun. Throws.
    bool CheckTestBegun();

    QMdiArea* MdiArea;
    QLabel* Labelgrade;
    QLabel* LabelClass;
    QLabel* LabelsNo;
    QLabel* LabelName;
    QPushButton* ButtonEnglist;
    QPushButton* ButtonChinese;
    QPushButton* ButtonWindows;
    QPushButton* ButtonExcel;
    QPushButton* ButtonLiLun;
    QProgressBar* ProgressBar;
    QTimer* Timer;
    FormLogin* formLogin;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FormShow(const QJsonObject& classroom);
    void ButtonEnglistClick();
    void ButtonChineseClick();
    void ButtonWindowsClick();
    void ButtonExcelClick();
    void ButtonLiLunClick();
    void TimerTimer();
    bool FormClose();
    void DeleteStudentFolder();

    void openTypingTest(const Component& test);
    void startOperationTest(const Component& test);
    // The refusal of a component whose score is stored; false when there is none.
    bool refuseTakenComponent(const Component& c, const QJsonObject& mark);
    // The student's mark row as the service gives it. Throws core::Failure.
    QJsonObject readMark();
    void openChild(QWidget* child);

    // The child windows of the tests.
    void openEnglishTyping();
    void openChineseTyping();
    void openTheoryPaper();
    // Answers given on the theory paper that have not reached the service yet.
    int unsavedAnswers() const;

    void RestoreClient(int message);
    void minimiseClient();
    QLabel* addLabel(const char* name, const QString& text, int x, int y, int w);
    QPushButton* addButton(const char* name, const QString& caption, int y);

    gui::Station m_station;
};

} // namespace client
