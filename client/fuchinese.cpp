// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuchinese.h"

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
                                        "WHERE (tType = 'chinese') AND  (tName =\n"
                                        "          (SELECT nowChineseText\n"
                                        "         FROM classroom\n"
                                        "         WHERE classroom=:classroom))");

constexpr int kPanelWidth = 769;
constexpr int kPanelHeight = 482;
constexpr int kCell = 21;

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

bool plainBackspace(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Backspace &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

FUChinese::FUChinese(ClientContext& context, TypingHost host, QWidget* parent)
    : QWidget(parent), m_context(context), m_host(host), ADOQuerySystemset(core::classroomSql()),
      ADOQueryText(kTextSql)
{
    build();
    m_score = new TypingScore(this, LabelSaving, m_host);
}

void FUChinese::build()
{
    setObjectName(QStringLiteral("FUChinese"));
    setWindowTitle(QStringLiteral("中文打字"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(gui::songFont(16));
    colour(this, QColor(71, 166, 243));

    Panelmain = new QFrame(this);
    Panelmain->setObjectName(QStringLiteral("Panelmain"));
    Panelmain->setFrameShape(QFrame::Panel);
    Panelmain->setFrameShadow(QFrame::Raised);
    Panelmain->setFixedSize(kPanelWidth, kPanelHeight);
    colour(Panelmain, QColor(232, 204, 225));

    Panel1 = new QFrame(Panelmain);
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

    const QFont cells = gui::monoCjkFont(21);
    for (int j = 0; j < 3; ++j) {
        const int y = 90 + j * 120;
        ImageTarget[j] = new TypingTarget(QSize(670, 35), kCell, 2, 26, 20, cells, Panelmain);
        ImageTarget[j]->setObjectName(QStringLiteral("ImageTarget%1").arg(j + 1));
        ImageTarget[j]->move(50, y);
        RichEditInput[j] = new TypingEdit(Panelmain);
        RichEditInput[j]->setObjectName(QStringLiteral("RichEditInput%1").arg(j + 1));
        RichEditInput[j]->setGeometry(45, y + 42, 680, 29);
        RichEditInput[j]->setFont(cells);
        RichEditInput[j]->setMaxLength(typing::kChineseLine);
        RichEditInput[j]->setFocusPolicy(Qt::ClickFocus);
        RichEditInput[j]->setEnabled(j == 0);
        RichEditInput[j]->installEventFilter(this);
    }

    LabelSaving = new QLabel(Panelmain);
    LabelSaving->setObjectName(QStringLiteral("LabelSaving"));
    LabelSaving->setGeometry(50, 170, 670, 130);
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
    connect(TimerSum, &QTimer::timeout, this, &FUChinese::TimerSumTimer);
}

bool FUChinese::start()
{
    bool ok = false;
    gui::guarded(this, [&] {
        core::Record row;
        core::Rows rows;
        gui::await([&] {
            row = core::readClassroom(ADOQuerySystemset, m_context.ClassroomKey);
            rows = ADOQueryText.select({{QStringLiteral("classroom"), m_context.ClassroomKey}});
        });
        const std::optional<int> minutes =
            typing::timeLimit(row.text(QStringLiteral("ChineseTime")));
        if (!minutes) {
            gui::Dialogs::refuse(this,
                                 QStringLiteral("中文打字的考试时间没有设置好（应为大于0的整数"
                                                "分钟），不能开始考试，请告诉老师。"));
            return;
        }
        const QString article =
            rows.isEmpty() ? QString() : rows.first().text(QStringLiteral("ttext"));
        if (article.isEmpty()) {
            gui::Dialogs::refuse(this,
                                 QStringLiteral("没有找到这次考试的中文打字文本，不能开始考试，"
                                                "请告诉老师。"));
            return;
        }
        FormShow(*minutes, article);
        ok = true;
    });
    return ok;
}

void FUChinese::FormShow(int minutes, const QString& article)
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
    RichEditInput[0]->setFocus();
    text = typing::toGbk(typing::sourceText(article));
    NewPage();
}

void FUChinese::NewPage()
{
    for (TypingTarget* t : ImageTarget)
        t->clear();
    // The bar counts the seconds of the whole test; a new page does not set it back.
    if (m_firstPage && m_host.timeBar) {
        m_host.timeBar->setRange(0, m_minutes * 60);
        m_host.timeBar->setValue(0);
    }
    m_firstPage = false;
    for (TypingEdit* e : RichEditInput)
        e->clear();
    for (int j = 0; j < 3; ++j)
        PageLines[j] = typing::chineseLine(text, LineCursor + j);
    LineCursor += 3;
    for (int j = 0; j < 3; ++j) {
        QStringList cells;
        for (int k = 1; 2 * k - 1 <= PageLines[j].size(); ++k)
            cells.append(typing::chineseCell(PageLines[j], k));
        ImageTarget[j]->drawCells(1, cells, typing::kUntyped);
    }
    ReferenceText.clear();
}

void FUChinese::centre()
{
    const QWidget* main = window();
    Panelmain->move(std::max(0, (main->width() - kPanelWidth - 15) / 2),
                    std::max(0, (main->height() - kPanelHeight) / 2 - 35));
}

void FUChinese::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    centre();
    if (!m_finished)
        RichEditInput[m_line - 1]->setFocus();
}

void FUChinese::closeEvent(QCloseEvent* e)
{
    // A score on its way to the server keeps the window, which tells how it goes.
    if (m_score->saving()) {
        e->ignore();
        return;
    }
    TimerSum->stop();
    QWidget::closeEvent(e);
}

void FUChinese::startClock()
{
    if (!m_finished && !clock.running()) {
        clock.start();
        TimerSum->start(1000);
    }
}

bool FUChinese::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        startClock();
        if (plainBackspace(key)) {
            backspace();
        } else if (typing::typesText(mods)) {
            // The key's own action is discarded; the character it makes still reaches the line.
            QString printable;
            for (const QChar c : key->text())
                if (c.isPrint())
                    printable.append(c);
            typeText(printable);
        }
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (!im->preeditString().isEmpty() || !im->commitString().isEmpty())
            startClock(); // composing begins with a key the input method took
        if (im->commitString().isEmpty())
            return false; // composing: the line shows it, nothing counts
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

void FUChinese::typeText(const QString& committed)
{
    QString rest = committed;
    while (!rest.isEmpty() && !m_finished) {
        const int line = m_line;
        TypingEdit* edit = RichEditInput[line - 1];
        const int used = int(typing::toGbk(edit->text()).size());
        const int n = typing::fittingChars(rest, typing::kChineseLine - used);
        if (n > 0) {
            edit->end(false);
            edit->insert(rest.left(n));
            rest.remove(0, n);
            RichEditInputChange();
        } else if (used == 0) {
            return; // nothing could ever hold it
        }
        // What does not fit goes on in the next line.
        if (!rest.isEmpty() && !m_finished && m_line == line)
            nextLine();
    }
}

void FUChinese::backspace()
{
    if (m_finished)
        return;
    TypingEdit* edit = RichEditInput[m_line - 1];
    if (!edit->text().isEmpty()) {
        edit->end(false);
        edit->backspace();
        RichEditInputChange();
        if (m_finished)
            return;
    }
    if (m_line > 1 && edit->text().isEmpty())
        previousLine();
}

void FUChinese::RichEditInputChange()
{
    TypingEdit* edit = RichEditInput[m_line - 1];
    const QByteArray now = typing::toGbk(edit->text());
    const QByteArray& target = PageLines[m_line - 1];
    const typing::Change c = typing::judgeChange(ReferenceText, now, target);
    if (!c.ignored) {
        RightCount += c.right;
        WrongCount += c.wrong;
        for (const typing::Change::Cell& cell : c.cells)
            ImageTarget[m_line - 1]->drawCell(cell.cell, typing::chineseCell(target, cell.cell),
                                              cell.colour);
        EditRight->setText(QString::number(RightCount) + QStringLiteral(" 字"));
        EditWorse->setText(QString::number(WrongCount) + QStringLiteral(" 字"));
        ReferenceText = now;
        if (const std::optional<int> lv = typing::accuracy(RightCount, WrongCount))
            EditRightLv->setText(QString::number(*lv) + QStringLiteral("%"));
        if (WrongCount > typing::kChineseCheat) {
            caught();
            return;
        }
    }
    if (now.size() > typing::kChineseLine - 1)
        nextLine();
}

void FUChinese::RichEditInputEnter()
{
    ReferenceText = typing::toGbk(RichEditInput[m_line - 1]->text());
}

void FUChinese::nextLine()
{
    TypingEdit* from = RichEditInput[m_line - 1];
    if (m_line == 3)
        NewPage();
    m_line = m_line % 3 + 1;
    RichEditInput[m_line - 1]->setEnabled(true);
    RichEditInput[m_line - 1]->setFocus();
    from->setEnabled(false);
    RichEditInputEnter();
}

void FUChinese::previousLine()
{
    TypingEdit* from = RichEditInput[m_line - 1];
    --m_line;
    RichEditInput[m_line - 1]->setEnabled(true);
    RichEditInput[m_line - 1]->setFocus();
    from->setEnabled(false);
    RichEditInputEnter();
}

void FUChinese::TimerSumTimer()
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
                           QStringLiteral(" 字/分钟"));
    if (tick.ended)
        timeUp();
    else if (TimerSum->isActive())
        TimerSum->start(clock.msecsToNextSecond()); // on the clock's next second
}

void FUChinese::timeUp()
{
    const int n = typing::speed(RightCount, clock.elapsed());
    EditSpeed->setText(QString::number(n) + QStringLiteral(" 字/分钟"));
    const int score = typing::chineseScore(RightCount, WrongCount, clock.elapsed());
    finish(score, QStringLiteral("间到!  你中文打字分数为：  ") + QString::number(score),
           QStringLiteral("中文打字") + QString::number(score) + QStringLiteral("分"));
}

void FUChinese::caught()
{
    finish(0, QStringLiteral("你在考试期间乱按，系统已经把你这次违纪记录保存到电脑中"), QString());
}

void FUChinese::finish(int score, const QString& message, const QString& caption)
{
    m_finished = true;
    TimerSum->stop();
    if (m_host.timeBar)
        m_host.timeBar->setValue(0);
    for (TypingEdit* e : RichEditInput)
        e->setEnabled(false);
    const typing::ScoreUpdate update =
        typing::scoreUpdate(typing::Test::Chinese, m_context.StudentId, m_context.ExamName, score);
    m_score->store(update.sql, update.params, message, caption);
}
