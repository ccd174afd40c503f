// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clientcontext.h"
#include "core/sql.h"
#include "typinghost.h"
#include "typingrules.h"

#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class TypingEdit;
class TypingScore;
class TypingTarget;

// The English typing test: the student copies a text for a fixed number of minutes, keystroke
// by keystroke, and the score is stored at the end.
class Ffingering : public QWidget
{
    Q_OBJECT
public:
    Ffingering(ClientContext& context, TypingHost host, QWidget* parent = nullptr);

    // Reads the time and the text and lays out the first page; false, after a box, when the
    // test cannot be taken (no time limit, no text). Call before the window is shown.
    bool start();

    // Shows the clock as it stands now and ends the test at its limit; the timer calls it
    // each second, tests may too (after moving the clock's time on).
    void TimerSumTimer();

    QFrame* PanelMain;
    QFrame* Panel1;
    QLineEdit* EditRight;
    QLineEdit* EditWorse;
    QLineEdit* EditRightLv;
    QLineEdit* EditSpeed;
    QLineEdit* EditTime;
    QLineEdit* EditSecond;
    std::array<TypingTarget*, 5> ImageLine{};
    std::array<TypingEdit*, 5> EditLine{};
    QLabel* LabelSaving;
    QTimer* TimerSum;

    int RightCount = 0;
    int WrongCount = 0;
    int LineCursor = 0;
    std::array<QString, 5> PageLines;
    QString Memotext;
    typing::Clock clock; // tests give it their own time (setNow)

    TypingScore* score() const { return m_score; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    void FormShow(int minutes, const QString& article);
    void NewPage();
    void centre();
    // Characters as they arrive from a key or an input method, into the current line.
    void typeText(const QString& text);
    // The keystroke steps for one character (Backspace 8, Enter 13, or a printable one).
    void EditLineKeyPress(QChar key);
    void nextLine();
    void previousLine();
    void showCounts();
    void timeUp();
    void caught();
    void finish(int score, const QString& message, const QString& caption);

    ClientContext& m_context;
    TypingHost m_host;
    core::Statement ADOQuerySystemset;
    core::Statement ADOQueryText;
    TypingScore* m_score;
    int m_minutes = 0;
    int m_line = 1; // the enabled input line, from 1
    bool m_firstPage = true;
    bool m_finished = false;
    bool m_inBox = false;      // a message box of the window is open
    bool m_endPending = false; // the time ran out while it was
};
