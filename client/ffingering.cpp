// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffingering.h"

#include "core/classroom.h"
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

namespace {

const QString kTextSql = QStringLiteral("SELECT *\n"
                                        "FROM article\n"
                                        "WHERE (tType = 'Englist') AND (tName =\n"
                                        "          (SELECT nowEnglistText\n"
                                        "         FROM classroom\n"
                                        "         WHERE classroom=:classroom))");

constexpr int kPanelWidth = 712;
constexpr int kPanelHeight = 511;
constexpr int kCell = 12;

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

Ffingering::Ffingering(ClientContext& context, TypingHost host, QWidget* parent)
    : QWidget(parent), m_context(context), m_host(host), ADOQuerySystemset(core::classroomSql()),
      ADOQueryText(kTextSql)
{
    build();
    m_score = new TypingScore(this, LabelSaving, m_host);
}

void Ffingering::build()
{
    setObjectName(QStringLiteral("Ffingering"));
    setWindowTitle(QStringLiteral("英文打字测试"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(gui::songFont(16));
    colour(this, QColor(156, 211, 233));

    PanelMain = new QFrame(this);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    PanelMain->setFrameShape(QFrame::Panel);
    PanelMain->setFrameShadow(QFrame::Raised);
    PanelMain->setFixedSize(kPanelWidth, kPanelHeight);
    colour(PanelMain, QColor(232, 204, 225));

    Panel1 = new QFrame(PanelMain);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(8, 8, kPanelWidth - 16, 52);
    auto* status = new QHBoxLayout(Panel1);
    EditRight = statusField(Panel1, "EditRight", 80);
    EditWorse = statusField(Panel1, "EditWorse", 80);
    EditRightLv = statusField(Panel1, "EditRightLv", 70);
    EditSpeed = statusField(Panel1, "EditSpeed", 130);
    EditTime = statusField(Panel1, "EditTime", 44);
    EditSecond = statusField(Panel1, "EditSecond", 44);
    status->addWidget(new QLabel(QStringLiteral("正确"), Panel1));
    status->addWidget(EditRight);
    status->addWidget(new QLabel(QStringLiteral("错误"), Panel1));
    status->addWidget(EditWorse);
    status->addWidget(new QLabel(QStringLiteral("正确率"), Panel1));
    status->addWidget(EditRightLv);
    status->addWidget(new QLabel(QStringLiteral("速度"), Panel1));
    status->addWidget(EditSpeed);
    status->addWidget(new QLabel(QStringLiteral("时间"), Panel1));
    status->addWidget(EditTime);
    status->addWidget(new QLabel(QStringLiteral(":"), Panel1));
    status->addWidget(EditSecond);
    status->addStretch();

    const QFont cells = gui::monoCjkFont(24);
    for (int j = 0; j < 5; ++j) {
        const int y = 76 + j * 86;
        ImageLine[j] = new TypingTarget(QSize(600, 24), kCell, 0, 24, 19, cells, PanelMain);
        ImageLine[j]->setObjectName(QStringLiteral("ImageLine%1").arg(j + 1));
        ImageLine[j]->move(56, y);
        EditLine[j] = new TypingEdit(PanelMain);
        EditLine[j]->setObjectName(QStringLiteral("EditLine%1").arg(j + 1));
        EditLine[j]->setGeometry(51, y + 28, 610, 32);
        EditLine[j]->setFont(cells);
        EditLine[j]->setMaxLength(typing::kEnglishLine);
        EditLine[j]->setFocusPolicy(Qt::ClickFocus); // not a tab stop
        EditLine[j]->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
        EditLine[j]->setEnabled(j == 0);
        EditLine[j]->installEventFilter(this);
    }

    LabelSaving = new QLabel(PanelMain);
    LabelSaving->setObjectName(QStringLiteral("LabelSaving"));
    LabelSaving->setGeometry(56, 190, 600, 130);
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
    connect(TimerSum, &QTimer::timeout, this, &Ffingering::TimerSumTimer);
}

bool Ffingering::start()
{
    bool ok = false;
    gui::guarded(this, [&] {
        core::Record row;
        core::Rows text;
        gui::await([&] {
            row = core::readClassroom(ADOQuerySystemset, m_context.ClassroomKey);
            text = ADOQueryText.select({{QStringLiteral("classroom"), m_context.ClassroomKey}});
        });
        const std::optional<int> minutes =
            typing::timeLimit(row.text(QStringLiteral("EnglistTime")));
        if (!minutes) {
            gui::Dialogs::refuse(this,
                                 QStringLiteral("英文打字的考试时间没有设置好（应为大于0的整数"
                                                "分钟），不能开始考试，请告诉老师。"));
            return;
        }
        const QString article =
            text.isEmpty() ? QString() : text.first().text(QStringLiteral("ttext"));
        if (article.isEmpty()) {
            gui::Dialogs::refuse(this,
                                 QStringLiteral("没有找到这次考试的英文打字文本，不能开始考试，"
                                                "请告诉老师。"));
            return;
        }
        FormShow(*minutes, article);
        ok = true;
    });
    return ok;
}

void Ffingering::FormShow(int minutes, const QString& article)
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
    Memotext = typing::sourceText(article);
    NewPage();
}

void Ffingering::NewPage()
{
    for (TypingTarget* t : ImageLine)
        t->clear();
    // The bar counts the seconds of the whole test; a new page does not set it back.
    if (m_firstPage && m_host.timeBar) {
        m_host.timeBar->setRange(0, m_minutes * 60);
        m_host.timeBar->setValue(0);
    }
    m_firstPage = false;
    for (TypingEdit* e : EditLine)
        e->clear();
    for (int j = 0; j < 5; ++j)
        PageLines[j] = typing::englishLine(Memotext, LineCursor + j);
    LineCursor += 4; // each page begins with the last line of the one before
    for (int j = 0; j < 5; ++j) {
        QStringList cells;
        for (const QChar c : PageLines[j])
            cells.append(QString(c));
        ImageLine[j]->drawCells(1, cells, typing::kUntyped);
    }
    EditLine[0]->setFocus();
}

void Ffingering::centre()
{
    const QWidget* main = window();
    PanelMain->move(std::max(0, (main->width() - kPanelWidth - 15) / 2),
                    std::max(0, (main->height() - kPanelHeight) / 2 - 35));
}

void Ffingering::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    centre();
    if (!m_finished)
        EditLine[m_line - 1]->setFocus();
}

void Ffingering::closeEvent(QCloseEvent* e)
{
    // A score on its way to the server keeps the window, which tells how it goes.
    if (m_score->saving()) {
        e->ignore();
        return;
    }
    TimerSum->stop();
    QWidget::closeEvent(e);
}

bool Ffingering::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (key->key() == Qt::Key_Backspace && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
            EditLineKeyPress(QChar(8));
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            EditLineKeyPress(QChar(13));
        else if (typing::typesText(mods))
            typeText(key->text());
        // Everything else (caret moves, Delete, Tab, paste, undo) is discarded.
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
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

void Ffingering::typeText(const QString& text)
{
    for (const QChar c : text) {
        if (m_finished)
            return;
        if (c.unicode() > 150) {
            // A byte of a Chinese or full-width character in the original code page.
            m_inBox = true;
            gui::Dialogs::refuse(this, QStringLiteral(",不能输入中文或全角符号"));
            m_inBox = false;
            if (m_endPending)
                timeUp();
            return;
        }
        if (c.isPrint())
            EditLineKeyPress(c);
    }
}

void Ffingering::EditLineKeyPress(QChar key)
{
    if (m_finished)
        return;
    TypingEdit* line = EditLine[m_line - 1];
    if (m_line == 1 && !clock.running()) {
        clock.start();
        TimerSum->start(1000);
    }
    if (key == QChar(13))
        return;
    if (key == QChar(8)) {
        const QString text = line->text();
        if (!text.isEmpty()) {
            const int p = int(text.size()) + 1;
            const QString& target = PageLines[m_line - 1];
            if (typing::englishMatches(target, p - 1, text.at(p - 2)))
                --RightCount;
            else
                --WrongCount;
            ImageLine[m_line - 1]->drawCell(p - 1, target.mid(p - 2, 1), typing::kUntyped);
            line->end(false);
            line->backspace();
            showCounts();
        }
        if (m_line > 1 && line->text().isEmpty())
            previousLine();
        return;
    }
    if (line->text().size() >= typing::kEnglishLine) {
        // Back in a full line to correct its end: the next character belongs to the next line.
        nextLine();
        EditLineKeyPress(key);
        return;
    }
    const int p = int(line->text().size()) + 1;
    const QString& target = PageLines[m_line - 1];
    const bool right = typing::englishMatches(target, p, key);
    (right ? RightCount : WrongCount) += 1;
    ImageLine[m_line - 1]->drawCell(p, target.mid(p - 1, 1),
                                    right ? typing::kRight : typing::kWrong);
    line->end(false);
    line->insert(QString(key));
    showCounts();
    if (WrongCount > typing::kEnglishCheat) {
        caught();
        return;
    }
    if (line->text().size() >= typing::kEnglishLine)
        nextLine();
}

void Ffingering::nextLine()
{
    TypingEdit* from = EditLine[m_line - 1];
    m_line = m_line % 5 + 1;
    EditLine[m_line - 1]->setEnabled(true);
    EditLine[m_line - 1]->setFocus();
    from->setEnabled(false);
    if (m_line == 1)
        NewPage();
}

void Ffingering::previousLine()
{
    TypingEdit* from = EditLine[m_line - 1];
    --m_line;
    EditLine[m_line - 1]->setEnabled(true);
    EditLine[m_line - 1]->setFocus();
    from->setEnabled(false);
}

void Ffingering::showCounts()
{
    EditRight->setText(QString::number(RightCount) + QStringLiteral(" 键"));
    EditWorse->setText(QString::number(WrongCount) + QStringLiteral(" 键"));
    if (const std::optional<int> lv = typing::accuracy(RightCount, WrongCount))
        EditRightLv->setText(QString::number(*lv) + QStringLiteral(" %"));
}

void Ffingering::TimerSumTimer()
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
                           QStringLiteral(" 键/分钟"));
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

void Ffingering::timeUp()
{
    m_endPending = false;
    const int n = typing::speed(RightCount, clock.elapsed());
    EditSpeed->setText(QString::number(n) + QStringLiteral(" 键/分钟"));
    const int score = typing::englishScore(RightCount, WrongCount, clock.elapsed());
    finish(score, QStringLiteral(" 时间到!  你英文打字分数为：  ") + QString::number(score),
           QStringLiteral("英文打字") + QString::number(score) + QStringLiteral("分"));
}

void Ffingering::caught()
{
    finish(0, QStringLiteral("你在考试期间乱按，系统已经把你这次违纪记录保存到电脑中"), QString());
}

void Ffingering::finish(int score, const QString& message, const QString& caption)
{
    m_finished = true;
    TimerSum->stop();
    if (m_host.timeBar)
        m_host.timeBar->setValue(0);
    for (TypingEdit* e : EditLine)
        e->setEnabled(false);
    const typing::ScoreUpdate update =
        typing::scoreUpdate(typing::Test::English, m_context.StudentId, m_context.ExamName, score);
    m_score->store(update.sql, update.params, message, caption);
}
