// SPDX-License-Identifier: GPL-3.0-or-later
#include "typingwindow.h"

#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"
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

namespace client {

namespace {

QLineEdit* statusField(QWidget* parent, const char* name, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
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
    w->setAutoFillBackground(true);
}

} // namespace

TypingWindow::TypingWindow(const Look& look, ClientContext& context, TypingHost host,
                           QWidget* parent)
    : QWidget(parent), m_look(look), m_context(context), m_host(host)
{
    build();
    m_score = new TypingScore(this, LabelSaving, m_host);
}

void TypingWindow::build()
{
    setObjectName(m_look.name);
    setWindowTitle(m_look.title);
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
    m_targets = targets;
    m_edits = edits;
    for (std::size_t j = 0; j < edits.size(); ++j) {
        edits[j]->setFocusPolicy(Qt::ClickFocus); // not a tab stop
        edits[j]->setEnabled(j == 0);
        edits[j]->installEventFilter(this);
    }
}

bool TypingWindow::start()
{
    bool ok = false;
    gui::guarded(this, [&] {
        const typing::TestText test = typing::testTextFrom(
            gui::request(QStringLiteral("typing"), typing::typingRequest(m_look.test)));
        if (!test.minutes) {
            gui::Dialogs::refuse(this, m_look.noTime);
            return;
        }
        if (test.article.isEmpty()) {
            gui::Dialogs::refuse(this, m_look.noText);
            return;
        }
        FormShow(*test.minutes, test.article);
        ok = true;
    });
    return ok;
}

void TypingWindow::FormShow(int minutes, const QString& article)
{
    RightCount = 0;
    WrongCount = 0;
    LineCursor = 0;
    TimerSum->stop();
    m_minutes = minutes;
    clock.reset(minutes);
    EditRight->setText(QStringLiteral("0"));
    EditWorse->setText(QStringLiteral("0"));
    EditRightLv->setText(QStringLiteral("0"));
    EditSpeed->setText(QStringLiteral("0"));
    EditSecond->setText(QStringLiteral("00"));
    EditTime->setText(QString::number(minutes));
    setArticle(article);
}

void TypingWindow::beginPage()
{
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
}

void TypingWindow::centre()
{
    const QWidget* main = window();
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
        keyPressed(*static_cast<QKeyEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        composing(*im);
        if (im->commitString().isEmpty())
            return false; // composing: the line shows it, nothing counts
        // The line shows the end of composing; the committed text comes in as typed.
        QList<QInputMethodEvent::Attribute> shown;
        for (const auto& a : im->attributes())
            if (a.type != QInputMethodEvent::Selection)
                shown.append(a);
        QInputMethodEvent rest(im->preeditString(), shown);
        QCoreApplication::sendEvent(watched, &rest);
        typeText(im->commitString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TypingWindow::moveToLine(int line)
{
    TypingEdit* from = m_edits[m_line - 1];
    m_line = line;
    m_edits[m_line - 1]->setEnabled(true);
    m_edits[m_line - 1]->setFocus();
    from->setEnabled(false);
}

void TypingWindow::startClock()
{
    if (!m_finished && !clock.running()) {
        clock.start();
        TimerSum->start(1000);
    }
}

void TypingWindow::showCounts()
{
    EditRight->setText(QString::number(RightCount) + m_look.countUnit);
    EditWorse->setText(QString::number(WrongCount) + m_look.countUnit);
    if (const std::optional<int> lv = typing::accuracy(RightCount, WrongCount))
        EditRightLv->setText(QString::number(*lv) + m_look.percentUnit);
}

void TypingWindow::refuseWhileRunning(const QString& text)
{
    m_inBox = true;
    gui::Dialogs::refuse(this, text);
    m_inBox = false;
    if (m_endPending)
        timeUp();
}

void TypingWindow::TimerSumTimer()
{
    if (m_finished)
        return;
    const typing::Tick tick = clock.read();
    if (m_host.timeBar)
        m_host.timeBar->setValue(clock.secondsPassed());
    EditTime->setText(QString::number(clock.minutes()));
    EditSecond->setText(QString::number(clock.seconds()));
    if (tick.speedMinutes > 0)
        EditSpeed->setText(QString::number(typing::speed(RightCount, tick.speedMinutes)) +
                           m_look.speedUnit);
    if (!tick.ended) {
        if (TimerSum->isActive())
            TimerSum->start(clock.msecsToNextSecond()); // on the clock's next second
        return;
    }
    TimerSum->stop();
    if (m_inBox)
        m_endPending = true; // the box is the window's child: end once it is closed
    else
        timeUp();
}

void TypingWindow::timeUp()
{
    m_endPending = false;
    const int n = typing::speed(RightCount, clock.elapsed());
    EditSpeed->setText(QString::number(n) + m_look.speedUnit);
    const int score = typing::testScore(m_look.test, RightCount, WrongCount, clock.elapsed());
    finish(score, m_look.timeUp + QString::number(score),
           m_look.caption + QString::number(score) + QStringLiteral("分"));
}

void TypingWindow::caught()
{
    finish(0, QStringLiteral("你在考试期间乱按，系统已经把你这次违纪记录保存到电脑中"), QString());
}

void TypingWindow::finish(int score, const QString& message, const QString& caption)
{
    m_finished = true;
    TimerSum->stop();
    if (m_host.timeBar)
        m_host.timeBar->setValue(0);
    for (TypingEdit* e : m_edits)
        e->setEnabled(false);
    m_score->store(typing::scoreRequest(m_look.test, m_context.StudentId, score), message, caption);
}

} // namespace client
