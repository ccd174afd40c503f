// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clientcontext.h"
#include "typinghost.h"
#include "typingrules.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <span>

class QFrame;
class QInputMethodEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTimer;

namespace client {

class TypingEdit;
class TypingScore;
class TypingTarget;

// What the two typing tests share: the status row, the clock, the text read at the start,
// the input lines taken in turn and the score stored at the end. A test adds its lines and
// decides how a key or the input method's text counts.
class TypingWindow : public QWidget
{
    Q_OBJECT
public:
    // What sets a test apart besides its keys: names, sizes and the words it shows.
    struct Look
    {
        typing::Test test;
        QString name;
        QString title;
        QColor background;
        QString panelName;
        QSize panel;
        QRect saving; // LabelSaving within the panel
        QString noTime;
        QString noText;
        QString countUnit;   // after the right and wrong counts
        QString percentUnit; // after the accuracy
        QString speedUnit;
        QString timeUp;  // the end's message, before the score
        QString caption; // the host button's caption at the end, before the score
    };

    // Asks the service for the time and the text and lays out the first page; false, after a box,
    // when the test cannot be taken (no time limit, no text). Call before the window is shown.
    bool start();

    // Shows the clock as it stands now and ends the test at its limit; the timer calls it
    // each second, tests may too (after moving the clock's time on).
    void TimerSumTimer();

    QFrame* Panel1;
    QLineEdit* EditRight;
    QLineEdit* EditWorse;
    QLineEdit* EditRightLv;
    QLineEdit* EditSpeed;
    QLineEdit* EditTime;
    QLineEdit* EditSecond;
    QLabel* LabelSaving;
    QTimer* TimerSum;

    int RightCount = 0;
    int WrongCount = 0;
    int LineCursor = 0;
    typing::Clock clock; // tests give it their own time (setNow)

    TypingScore* score() const { return m_score; }

protected:
    TypingWindow(const Look& look, ClientContext& context, TypingHost host, QWidget* parent);

    // The panel that holds the lines, named as the test names it.
    QFrame* panel() const { return m_panel; }
    // The lines the test made, in order; they join the window's key handling here.
    void setLines(std::span<TypingTarget* const> targets, std::span<TypingEdit* const> edits);

    // The source text is in: the test lays out its first page.
    virtual void setArticle(const QString& article) = 0;
    virtual void keyPressed(const QKeyEvent& key) = 0;
    // Text as the input method commits it, or a key's own characters.
    virtual void typeText(const QString& text) = 0;
    // Any change of the input method's text, before it is handled.
    virtual void composing(const QInputMethodEvent&) {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    // A new page begins: targets and lines blank, the time bar set up on the first one.
    void beginPage();
    // The input line `line` (from 1) takes over from the current one.
    void moveToLine(int line);
    void startClock();
    void showCounts();
    // A refusal while the test runs; the time that ran out meanwhile ends it after.
    void refuseWhileRunning(const QString& text);
    void caught();

    int m_line = 1; // the enabled input line, from 1
    bool m_finished = false;

private:
    void build();
    void FormShow(int minutes, const QString& article);
    void centre();
    void timeUp();
    void finish(int score, const QString& message, const QString& caption);

    const Look m_look;
    ClientContext& m_context;
    TypingHost m_host;
    QFrame* m_panel = nullptr;
    TypingScore* m_score;
    std::span<TypingTarget* const> m_targets;
    std::span<TypingEdit* const> m_edits;
    int m_minutes = 0;
    bool m_firstPage = true;
    bool m_inBox = false;      // a message box of the window is open
    bool m_endPending = false; // the time ran out while it was
};

} // namespace client
