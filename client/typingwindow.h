// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clientcontext.h"
#include "rules/typingsession.h"
#include "typinghost.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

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
// the input lines taken in turn, and at the end the record of what the student did, which the
// exam service grades. The rules run in a typing::Session, the same the service replays the
// record with; the window shows it. A test adds its lines and says what a key is.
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

    // As the session has them, after each key.
    int RightCount = 0;
    int WrongCount = 0;
    int LineCursor = 0;

    // The clock the test runs on (tests give their own); before start().
    void setNow(typing::Now now) { m_now = std::move(now); }
    const typing::Session* session() const { return m_session ? &*m_session : nullptr; }

    TypingScore* score() const { return m_score; }

protected:
    TypingWindow(const Look& look, ClientContext& context, TypingHost host, QWidget* parent);

    // The panel that holds the lines, named as the test names it.
    QFrame* panel() const { return m_panel; }
    // The lines the test made, in order; they join the window's key handling here.
    void setLines(std::span<TypingTarget* const> targets, std::span<TypingEdit* const> edits);

    // What a key is to the test.
    virtual typing::Event::Kind keyKind(const QKeyEvent& key) const = 0;
    // A new page is shown: the test's copy of its target lines.
    virtual void pageShown(const typing::Session& session) = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    int m_line = 1; // the enabled input line, from 1
    bool m_finished = false;

private:
    void build();
    void FormShow(int minutes, const QString& article);
    void centre();
    // The session takes what the student did; the window shows what came of it.
    void take(typing::Event::Kind kind, const QString& text = {});
    void showSession(bool newPage);
    void showLine(int index);
    void showCounts();
    // A refusal while the test runs; the time that ran out meanwhile ends it after.
    void refuseWhileRunning(const QString& text);
    void ended();
    void timeUp();
    void caught();
    void finish(const QString& message, const QString& caption);

    const Look m_look;
    ClientContext& m_context;
    TypingHost m_host;
    QFrame* m_panel = nullptr;
    TypingScore* m_score;
    std::span<TypingTarget* const> m_targets;
    std::span<TypingEdit* const> m_edits;
    typing::Now m_now = typing::steadyNow();
    std::optional<typing::Session> m_session;
    QString m_article;
    QString m_token; // the service's, for this sitting
    qint64 m_origin = 0; // the clock's reading when the text was shown
    int m_page = 0;   // the session's page on show
    int m_judged = 0; // the session's judgements on show
    std::vector<QList<typing::Session::Cell>> m_drawn; // the targets' cells as drawn
    int m_minutes = 0;
    bool m_firstPage = true;
    bool m_inBox = false;      // a message box of the window is open
    bool m_endPending = false; // the time ran out while it was
};

} // namespace client
