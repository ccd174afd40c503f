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

// The Chinese typing test: the student copies a Chinese text through the input method for a
// fixed number of minutes; each change of a line is judged in pairs of GBK bytes, and the
// score is stored at the end.
class FUChinese : public QWidget
{
    Q_OBJECT
public:
    FUChinese(ClientContext& context, TypingHost host, QWidget* parent = nullptr);

    // Reads the time and the text and lays out the first page; false, after a box, when the
    // test cannot be taken (no time limit, no text). Call before the window is shown.
    bool start();

    // Shows the clock as it stands now and ends the test at its limit; the timer calls it
    // each second, tests may too (after moving the clock's time on).
    void TimerSumTimer();

    QFrame* Panelmain;
    QFrame* Panel1;
    QLineEdit* EditRight;
    QLineEdit* EditWorse;
    QLineEdit* EditRightLv;
    QLineEdit* EditSpeed;
    QLineEdit* EditTime;
    QLineEdit* EditSecond;
    std::array<TypingTarget*, 3> ImageTarget{};
    std::array<TypingEdit*, 3> RichEditInput{};
    QLabel* LabelSaving;
    QTimer* TimerSum;

    int RightCount = 0;
    int WrongCount = 0;
    int LineCursor = 0;
    std::array<QByteArray, 3> PageLines;
    QByteArray ReferenceText;
    QByteArray text;     // the source text in GBK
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
    void startClock();
    // Committed text, from a key or the input method, into the current line and on.
    void typeText(const QString& committed);
    void backspace();
    // The change handler of the current line.
    void RichEditInputChange();
    void RichEditInputEnter();
    void nextLine();
    void previousLine();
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
};
