// SPDX-License-Identifier: GPL-3.0-or-later
#include "typingwindow.h"

#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/named.h"
#include "typingdata.h"
#include "typingedit.h"
#include "typingscore.h"
#include "typingtarget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace client {

namespace {

// Runs a typing test on screen: it fetches the text, feeds what is typed to a typing::Session and
// draws the state the session reports. The input lines do not edit themselves; the event filter
// takes their keys, take() passes them on and showSession() brings targets, lines and counts up to
// date. A one-second timer moves the clock. When the session finishes, finish() locks the lines
// and hands the record to TypingScore. Call setLines() before start(), and start() before the
// window is shown.
QLineEdit* statusField(QWidget* parent, const char* name, int width)
{
    auto* e = gui::named<QLineEdit>(name, parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    return e;
}

void colour(QWidget* w, QColor c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // Without this a child widget does not paint its own Window colour and the parent's shows
    // through.
    w->setAutoFillBackground(true);
}

} // namespace

TypingWindow::TypingWindow(const Look& look, ClientContext& context, TypingHost host,
                           QWidget* parent)
    : QWidget(parent), m_look(look), m_context(context), m_host(host)
{
    // build() comes first because it creates LabelSaving, which TypingScore is given.
    build();
    m_score = new TypingScore(this, LabelSaving, m_host);
}

void TypingWindow::build()
{
    setObjectName(m_look.name);
    setWindowTitle(m_look.title);
    // An accepted close deletes the window, and with it the timer and TypingScore, which are its
    // children.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(gui::songFont(16));
    colour(this, m_look.background);

    m_panel = new QFrame(this);
    m_panel->setObjectName(m_look.panelName);
    m_panel->setFrameShape(QFrame::Panel);
    m_panel->setFrameShadow(QFrame::Raised);
    m_panel->setFixedSize(m_look.panel);
    colour(m_panel, QColor(232, 204, 225));

    Panel1 = new QFrame(m_panel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(8, 8, m_look.panel.width() - 16, 52);
    auto* status = new QHBoxLayout(Panel1);
    EditRight = statusField(Panel1, "EditRight", 80);
    EditWorse = statusField(Panel1, "EditWorse", 80);
    EditRightLv = statusField(Panel1, "EditRightLv", 70);
    EditSpeed = statusField(Panel1, "EditSpeed", 130);
    EditTime = statusField(Panel1, "EditTime", 44);
    EditSecond = statusField(Panel1, "EditSecond", 44);
    const std::pair<QString, QLineEdit*> fields[] = {
        {QStringLiteral("正确"), EditRight},     {QStringLiteral("错误"), EditWorse},
        {QStringLiteral("正确率"), EditRightLv}, {QStringLiteral("速度"), EditSpeed},
        {QStringLiteral("时间"), EditTime},      {QStringLiteral(":"), EditSecond}};
    for (const auto& [caption, field] : fields) {
        status->addWidget(new QLabel(caption, Panel1));
        status->addWidget(field);
    }
    status->addStretch();

    // Made before the test's lines, it is raised above them whenever it shows.
    LabelSaving = new QLabel(m_panel);
    LabelSaving->setObjectName(QStringLiteral("LabelSaving"));
    LabelSaving->setGeometry(m_look.saving);
    LabelSaving->setWordWrap(true);
    LabelSaving->setAlignment(Qt::AlignCenter);
    LabelSaving->setFrameShape(QFrame::Box);
    LabelSaving->setStyleSheet(
        QStringLiteral("QLabel { background: white; color: rgb(200, 0, 0); font-size: 20px; }"));
    LabelSaving->hide();

    TimerSum = new QTimer(this);
    TimerSum->setObjectName(QStringLiteral("TimerSum"));
    TimerSum->setInterval(1000);
    TimerSum->setTimerType(
        Qt::PreciseTimer); // a coarse timer may come early and show a second late
    connect(TimerSum, &QTimer::timeout, this, &TypingWindow::TimerSumTimer);
}

void TypingWindow::setLines(std::span<TypingTarget* const> targets,
                            std::span<TypingEdit* const> edits)
{
    // The spans only refer to the caller's arrays, so those arrays must live as long as the window
    // uses them.
    m_targets = targets;
    m_edits = edits;
    for (std::size_t j = 0; j < edits.size(); ++j) {
        edits[j]->setFocusPolicy(Qt::ClickFocus); // not a tab stop
        // One line takes input at a time; showSession() enables the next when the session moves
        // on.
        edits[j]->setEnabled(j == 0);
        edits[j]->installEventFilter(this);
    }
}

bool TypingWindow::start()
{
    // Set as the last step below, so a refusal leaves it false and the caller learns that no test
    // began.
    bool ok = false;
    gui::guarded(this, [&] {
        const TestText test = testTextFrom(
            gui::request(u"typing"_s, typingRequest(m_look.test, m_context.StudentId)));
        // A missing time limit and an empty text are refused separately, before any session
        // exists.
        if (!test.minutes) {
            gui::Dialogs::refuse(this, m_look.noTime);
            return;
        }
        if (test.article.isEmpty()) {
            gui::Dialogs::refuse(this, m_look.noText);
            return;
        }
        m_token = test.token;
        FormShow(*test.minutes, test.article);
        ok = true;
    });
    return ok;
}

void TypingWindow::FormShow(int minutes, const QString& article)
{
    TimerSum->stop();
    m_minutes = minutes;
    m_article = article;
    m_session.emplace(m_look.test, article, minutes, m_now);
    // The session's times are readings of m_now; finish() subtracts this start from them.
    m_origin = m_now();
    m_page = 0;
    m_judged = 0;
    // The fields are filled here because showCounts() runs only after the number of judged
    // characters has changed.
    EditRight->setText(u"0"_s);
    EditWorse->setText(u"0"_s);
    EditRightLv->setText(u"0"_s);
    EditSpeed->setText(u"0"_s);
    EditSecond->setText(u"00"_s);
    EditTime->setText(QString::number(minutes));
    // Forces a full redraw: the page number alone might equal the m_page just set and look
    // unchanged.
    showSession(true);
}

void TypingWindow::centre()
{
    const QWidget* main = window();
    // Centred in the top-level window, slightly up and left, and never past its top or left edge.
    // A window of 1000 by 700 with a panel of 800 by 500 puts it at x = (1000 - 800 - 15) / 2 = 92
    // and y = 100 - 35 = 65.
    m_panel->move(std::max(0, (main->width() - m_look.panel.width() - 15) / 2),
                  std::max(0, (main->height() - m_look.panel.height()) / 2 - 35));
}

void TypingWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    centre();
    if (!m_finished)
        m_edits[m_line - 1]->setFocus();
}

void TypingWindow::closeEvent(QCloseEvent* e)
{
    // A score on its way to the server keeps the window, which tells how it goes.
    if (m_score->saving()) {
        e->ignore();
        return;
    }
    TimerSum->stop();
    QWidget::closeEvent(e);
}

bool TypingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        take(keyKind(key), key.text());
        // The key stops here, so the line never inserts it; its text changes later through
        // showLine(), once the session has decided.
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (im->commitString().isEmpty()) {
            if (!im->preeditString().isEmpty())
                take(typing::Event::Kind::Compose); // a key the input method took
            return false; // composing: the line shows it, nothing counts
        }
        // The line shows the end of composing; the committed text comes in as typed.
        QList<QInputMethodEvent::Attribute> shown;
        // A Selection attribute would move the caret, which has to stay at the end.
        for (const auto& a : im->attributes())
            if (a.type != QInputMethodEvent::Selection)
                shown.append(a);
        QInputMethodEvent rest(im->preeditString(), shown);
        // This event passes through the filter again. With no commit string it takes the composing
        // branch above and reaches the line, which ends its composing without inserting anything.
        QCoreApplication::sendEvent(watched, &rest);
        take(typing::Event::Kind::Commit, im->commitString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TypingWindow::take(typing::Event::Kind kind, const QString& text)
{
    if (m_finished || !m_session)
        return;
    // Only what a key types travels with it; the rest is known by its kind.
    const bool typed = kind == typing::Event::Kind::Key || kind == typing::Event::Kind::Commit;
    const bool refused = m_session->take({0, kind, typed ? text : QString()});
    // Drawn before the box opens, so the paper behind the box already shows the result of this
    // input.
    showSession(false);
    if (refused)
        refuseWhileRunning(u",不能输入中文或全角符号"_s);
    // m_finished is tested again because the time may have run out, and the end been handled,
    // while the box above was open.
    if (m_session->finished() && !m_finished && !m_inBox)
        ended();
}

void TypingWindow::showSession(bool newPage)
{
    const typing::Session& s = *m_session;
    RightCount = s.right();
    WrongCount = s.wrong();
    LineCursor = s.lineCursor();
    if (newPage || s.page() != m_page) {
        m_page = s.page();
        for (TypingTarget* t : m_targets)
            t->clear();
        // The bar counts the seconds of the whole test; a new page does not set it back.
        if (m_firstPage && m_host.timeBar) {
            m_host.timeBar->setRange(0, m_minutes * 60);
            m_host.timeBar->setValue(0);
        }
        m_firstPage = false;
        for (TypingEdit* e : m_edits)
            e->clear();
        // Forgets what was drawn, since the targets have just been cleared and their cells must be
        // compared afresh.
        m_drawn.assign(m_targets.size(), {});
        pageShown(s);
    }
    for (std::size_t j = 0; j < m_targets.size(); ++j) {
        const QList<typing::Session::Cell>& cells = s.cells(int(j));
        QList<typing::Session::Cell>& drawn = m_drawn[j];
        // New entries are default cells; only cells that differ from what was last drawn are
        // painted, so one key does not redraw the whole line.
        drawn.resize(cells.size());
        for (qsizetype k = 0; k < cells.size(); ++k) {
            if (cells.at(k) == drawn.at(k))
                continue;
            drawn[k] = cells.at(k);
            // A blank cell is remembered but not painted. Targets count cells from 1, hence k + 1.
            if (!cells.at(k).blank)
                m_targets[j]->drawCell(int(k) + 1, cells.at(k).text, cells.at(k).colour);
        }
        showLine(int(j));
    }
    if (s.line() != m_line) {
        TypingEdit* from = m_edits[m_line - 1];
        m_line = s.line();
        // The new line is enabled and focused before the old one is disabled. Disabling the
        // focused widget first would make Qt pass the focus on to some other widget.
        m_edits[m_line - 1]->setEnabled(true);
        m_edits[m_line - 1]->setFocus();
        from->setEnabled(false);
    }
    if (s.judged() != m_judged) {
        m_judged = s.judged();
        showCounts();
    }
    // The timer waits until the session's clock runs, not until the window opens. The isActive()
    // test matters because this is reached after each input, and a restart would keep pushing the
    // next tick back.
    if (s.clock().running() && !s.finished() && !m_finished && !TimerSum->isActive())
        TimerSum->start(1000);
}

// The input line as the session has it, changed as typing would change it, so that what the
// input method is composing there stays.
void TypingWindow::showLine(int index)
{
    TypingEdit* e = m_edits[index];
    const QString& want = m_session->lineText(index);
    const QString have = e->text();
    if (have == want)
        return;
    // insert() and backspace() work at the caret, so it must be at the end first.
    e->end(false);
    if (want.startsWith(have)) {
        // Only the missing tail is added: with "ab" in the line and "abcd" wanted, "cd" is
        // inserted.
        e->insert(want.mid(have.size()));
    } else if (have.startsWith(want)) {
        // Compares lengths each time instead of counting steps, since one backspace can remove two
        // QChars when they form a surrogate pair.
        while (e->text().size() > want.size())
            e->backspace();
    } else {
        // Neither text begins with the other, as with "ac" and "ab", so the whole line is
        // replaced.
        e->setText(want);
    }
}

void TypingWindow::showCounts()
{
    EditRight->setText(QString::number(RightCount) + m_look.countUnit);
    EditWorse->setText(QString::number(WrongCount) + m_look.countUnit);
    // With no accuracy to give, the field keeps what it showed before.
    if (const std::optional<int> lv = typing::accuracy(RightCount, WrongCount))
        EditRightLv->setText(QString::number(*lv) + m_look.percentUnit);
}

void TypingWindow::refuseWhileRunning(const QString& text)
{
    // While the box is open the timer still ticks. The flag makes TimerSumTimer() put off the end,
    // and m_endPending carries it to the check below.
    m_inBox = true;
    gui::Dialogs::refuse(this, text);
    m_inBox = false;
    if (m_endPending)
        timeUp();
}

void TypingWindow::TimerSumTimer()
{
    if (m_finished || !m_session)
        return;
    const typing::Tick tick = m_session->tick();
    const typing::Clock& clock = m_session->clock();
    if (m_host.timeBar)
        m_host.timeBar->setValue(clock.secondsPassed());
    EditTime->setText(QString::number(clock.minutes()));
    EditSecond->setText(QString::number(clock.seconds()));
    // Ticks without a speed to report leave the field as it was.
    if (tick.speedMinutes > 0)
        EditSpeed->setText(QString::number(typing::speed(RightCount, tick.speedMinutes)) +
                           m_look.speedUnit);
    if (!m_session->finished()) {
        // Each wait is measured anew from the clock, so late ticks do not add up over a long test.
        if (TimerSum->isActive())
            TimerSum->start(clock.msecsToNextSecond()); // on the clock's next second
        return;
    }
    TimerSum->stop();
    if (m_inBox)
        m_endPending = true; // the box is the window's child: end once it is closed
    else
        ended();
}

void TypingWindow::ended()
{
    // Both ends lead to finish(); they differ in the message, the caption and the final speed
    // shown.
    if (m_session->end() == typing::End::Caught)
        caught();
    else
        timeUp();
}

void TypingWindow::timeUp()
{
    m_endPending = false;
    // The closing speed is taken over the time elapsed on the clock, not over the last minute mark
    // the ticks reported.
    const int n = typing::speed(RightCount, m_session->clock().elapsed());
    EditSpeed->setText(QString::number(n) + m_look.speedUnit);
    finish(m_look.timeUp, m_look.caption);
}

void TypingWindow::caught()
{
    // The empty caption tells TypingScore to leave out the score and the host button alone.
    finish(u"你在考试期间乱按，系统已经把你这次违纪记录保存到电脑中"_s, QString());
}

// The record goes to the service, which grades it; the window tells the score it sends back.
void TypingWindow::finish(const QString& message, const QString& caption)
{
    // Set before anything else, so that input or a tick arriving from here on is ignored by take()
    // and TimerSumTimer().
    m_finished = true;
    TimerSum->stop();
    if (m_host.timeBar)
        m_host.timeBar->setValue(0);
    for (TypingEdit* e : m_edits)
        e->setEnabled(false);
    typing::Record record;
    record.test = m_look.test;
    record.token = m_token;
    record.textSha256 = typing::articleDigest(m_article);
    record.end = m_session->end();
    // Times in the record count from the start of the test: with an origin of 50000, an event at
    // 52300 is sent as 2300. The end uses the same scale.
    record.endMs = m_session->clock().now() - m_origin;
    // The loop variable is a copy, so shifting its time leaves the session's own events unchanged.
    for (typing::Event e : m_session->events()) {
        e.ms -= m_origin;
        record.events.append(e);
    }
    // Returns once the request is started. From then on closeEvent() holds the window open until
    // TypingScore reports success or failure and closes it.
    m_score->store(recordRequest(m_context.StudentId, record), message, caption);
}

} // namespace client
