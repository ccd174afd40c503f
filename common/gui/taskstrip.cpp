// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/taskstrip.h"

#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/named.h"

#include <QDesktopServices>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace gui {

namespace {

// Builds the strip and keeps its parts in step with the number of the task shown. setTasks()
// starts at the first task, the two step buttons move TaskNo by one, and showTask() redraws the
// text from it. The instruction label lies outside the layout, so whatever changes its text, its
// position or the strip's width has to run fitInstruction() again. The folder button goes through
// one opener shared by all strips, or through the desktop when none is set.
TaskStrip::FolderOpener& opener()
{
    static TaskStrip::FolderOpener o;
    return o;
}

QPushButton* panelButton(QWidget* panel, const char* name, const QString& text, const QRect& r)
{
    auto* b = named<QPushButton>(name, text, panel);
    b->setFont(songFont(13));
    b->setGeometry(r);
    // Inside a dialog, Enter would otherwise be able to press the button.
    b->setAutoDefault(false);
    // The buttons take focus by Tab but not by a mouse click.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Light blue of the panel: colour value 14929847, which holds blue, green, red from the top.
const QColor kPanelColour(0xB7, 0xCF, 0xE3);

} // namespace

TaskStrip::TaskStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TaskStrip"_s);

    Memotitle = new QPlainTextEdit(this);
    Memotitle->setObjectName(u"Memotitle"_s);
    Memotitle->setReadOnly(true);
    Memotitle->setEnabled(false);
    Memotitle->setFont(songFont(16));
    // Disabled, yet the task must read as clearly as when it was enabled.
    QPalette text = Memotitle->palette();
    text.setColor(QPalette::Disabled, QPalette::Text, text.color(QPalette::Active, QPalette::Text));
    text.setColor(QPalette::Disabled, QPalette::Base, text.color(QPalette::Active, QPalette::Base));
    Memotitle->setPalette(text);

    Panel = new QWidget(this);
    Panel->setObjectName(u"Panel"_s);
    Panel->setFixedHeight(34);
    // Without this a plain child widget does not paint its Window colour, and the blue set below
    // would not show.
    Panel->setAutoFillBackground(true);
    QPalette blue = Panel->palette();
    blue.setColor(QPalette::Window, kPanelColour);
    Panel->setPalette(blue);

    // The panel has no layout: the buttons sit at fixed places in its own coordinates and do not
    // move when the strip is resized.
    ButtonPrior = panelButton(Panel, "ButtonPrior", u"上一题"_s, {39, 4, 70, 26});
    ButtonPrior->setEnabled(false);
    ButtonNext = panelButton(Panel, "ButtonNext", u"下一题"_s, {108, 4, 70, 26});
    ButtonOpenFolder = panelButton(Panel, "ButtonOpenFolder", u"打开文件夹"_s, {220, 4, 100, 26});
    ButtonOpenFolder->setEnabled(false);
    BitBtnEndExam = panelButton(Panel, "BitBtnEndExam", u"完成交卷"_s, {377, 6, 77, 25});
    connect(ButtonPrior, &QPushButton::clicked, this, &TaskStrip::ButtonPriorClick);
    connect(ButtonNext, &QPushButton::clicked, this, &TaskStrip::ButtonNextClick);
    connect(ButtonOpenFolder, &QPushButton::clicked, this, &TaskStrip::ButtonOpenFolderClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch gives the task text all the height that the panel's fixed 34 pixels leave.
    layout->addWidget(Memotitle, 1);
    layout->addWidget(Panel);

    // Lies over the two empty lines at the top of the task text.
    StaticTextshuoming = new QLabel(this);
    StaticTextshuoming->setObjectName(u"StaticTextshuoming"_s);
    StaticTextshuoming->setFont(songFont(19));
    StaticTextshuoming->setAutoFillBackground(true);
    QPalette red = StaticTextshuoming->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Window, Qt::white);
    StaticTextshuoming->setPalette(red);
    fitInstruction();
}

void TaskStrip::setTasks(const QStringList& titles)
{
    m_titles = titles;
    // TaskNo counts from 1, so 0 marks an empty list, and showTask() then leaves the text blank.
    TaskNo = titles.isEmpty() ? 0 : 1;
    ButtonPrior->setEnabled(false);
    // With a single task both step buttons stay disabled.
    ButtonNext->setEnabled(titles.size() > 1);
    showTask();
}

void TaskStrip::setInstruction(const QString& text)
{
    StaticTextshuoming->setText(text);
    StaticTextshuoming->setToolTip(text);
    fitInstruction();
}

void TaskStrip::setFolder(const QString& path)
{
    m_folder = path;
    ButtonOpenFolder->setEnabled(!path.isEmpty());
}

void TaskStrip::setEndExamGeometry(const QRect& rect)
{
    // The rectangle is in the panel's coordinates, because the panel is the button's parent.
    BitBtnEndExam->setGeometry(rect);
}

void TaskStrip::setInstructionPos(const QPoint& pos)
{
    m_instructionPos = pos;
    fitInstruction();
}

void TaskStrip::setFolderOpener(FolderOpener o)
{
    opener() = std::move(o);
}

void TaskStrip::ButtonPriorClick()
{
    // Also covers an empty list, where TaskNo is 0, since the method is public and can be called
    // without the button.
    if (TaskNo <= 1)
        return;
    --TaskNo;
    // Having stepped back, there is always a later task to go on to.
    ButtonNext->setEnabled(true);
    showTask();
    if (TaskNo == 1)
        ButtonPrior->setEnabled(false);
}

void TaskStrip::ButtonNextClick()
{
    // With no tasks this compares 0 with 0 and returns, so TaskNo never passes the count.
    if (TaskNo >= taskCount())
        return;
    ++TaskNo;
    ButtonPrior->setEnabled(true);
    showTask();
    if (TaskNo == taskCount())
        ButtonNext->setEnabled(false);
}

void TaskStrip::ButtonOpenFolderClick()
{
    if (m_folder.isEmpty())
        return;
    const QUrl url = QUrl::fromLocalFile(m_folder);
    // An empty std::function tests false, which selects the desktop's own handler.
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        Dialogs::refuse(this, u"无法打开文件夹 %1，请在文件管理器中打开它。"_s.arg(
                                  QDir::toNativeSeparators(m_folder)));
}

void TaskStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The room for the instruction depends on the strip's width, and no layout adjusts the label.
    fitInstruction();
}

void TaskStrip::showTask()
{
    Memotitle->clear();
    if (TaskNo < 1 || TaskNo > taskCount())
        return;
    // The two empty lines lie under the instruction line.
    Memotitle->setPlainText(u"\n\n"_s + QString::number(TaskNo) + u"."_s + m_titles.at(TaskNo - 1));
}

void TaskStrip::fitInstruction()
{
    // A strip 509 wide with the label at x 2 leaves 509 - 2 - 2 = 505 pixels. Below 394 the label
    // keeps that width and may reach past the strip's edge.
    const int room = qMax(394, width() - m_instructionPos.x() - 2);
    const int line = qMax(23, qCeil(QFontMetricsF(StaticTextshuoming->font()).height()));
    // Wrapping has to be off before sizeHint() is asked, as an earlier call may have left it on
    // and the hint would not be the width of the text on one line.
    StaticTextshuoming->setWordWrap(false);
    const int wanted = qMax(394, StaticTextshuoming->sizeHint().width());
    if (wanted <= room) {
        StaticTextshuoming->setGeometry(m_instructionPos.x(), m_instructionPos.y(), wanted, line);
    } else {
        // A long folder path goes on to the second empty line rather than being cut.
        StaticTextshuoming->setWordWrap(true);
        StaticTextshuoming->setGeometry(m_instructionPos.x(), m_instructionPos.y(), room,
                                        qMax(line, StaticTextshuoming->heightForWidth(room)));
    }
    // The label and the task text are siblings, so it must be on top to be seen.
    StaticTextshuoming->raise();
}

} // namespace gui
