// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/resultwindow.h"

#include "gui/fonts.h"
#include "net/retryingrequest.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace gui {

// Shows a result as read-only lines under a red heading and centres itself on the screen. The
// constructor builds the widgets from the given look; showEvent() places the window and then calls
// FormShow(). showLines() writes m_lines followed by extra lines, and reportTrouble() uses it to
// put the state of a saving request beneath the result, setting m_troubled as it does.
ResultWindow::ResultWindow(const Look& look, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FormShowJieGuo"_s);
    setWindowTitle(QString());
    // With CustomizeWindowHint the title bar gets only what is listed here: a title, the system
    // menu and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(look.size);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(u"Memo"_s);
    Memo->setReadOnly(true);
    // Each result line stays on one row; long ones are reached with the horizontal scroll bar.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFont(songFont(look.textPixels));
    QPalette memoColours = Memo->palette();
    memoColours.setColor(QPalette::Text, Qt::blue);
    Memo->setPalette(memoColours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);

    // Lies over the two empty lines at the top of the result.
    StaticTextshuoming = new QLabel(look.heading, this);
    StaticTextshuoming->setObjectName(u"StaticTextshuoming"_s);
    StaticTextshuoming->setFont(songFont(21));
    // As high as a line of the face this machine draws it in.
    StaticTextshuoming->setGeometry(look.headingGeometry.adjusted(
        0, 0, 0,
        qMax(0, qCeil(QFontMetricsF(StaticTextshuoming->font()).height()) -
                    look.headingGeometry.height())));
    // Without a filled background the text of Memo would show through the heading.
    StaticTextshuoming->setAutoFillBackground(true);
    QPalette labelColours = StaticTextshuoming->palette();
    labelColours.setColor(QPalette::WindowText, Qt::red);
    labelColours.setColor(QPalette::Window, Qt::white);
    StaticTextshuoming->setPalette(labelColours);
    // The label is not in the layout; it has to stay above Memo, which fills the window.
    StaticTextshuoming->raise();
}

void ResultWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored. It
    // must not move the window back or run FormShow() again.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen()) {
        // Takes the frame with its title bar, so the window as a whole is centred in the area left
        // free by task bars.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
}

void ResultWindow::showLines(const QStringList& more)
{
    // Starts from m_lines each time, so a new message replaces the previous one instead of piling
    // up below it.
    Memo->setPlainText((m_lines + more).join(u'\n'));
}

void ResultWindow::reportTrouble(net::RetryingRequest* request)
{
    // Passing this as the context ends the connection with the window, so a request that outlives
    // it cannot call into a destroyed object.
    connect(request, &net::RetryingRequest::waiting, this, [this](const QString& reason) {
        m_troubled = true;
        showLines({QString(), u"   成绩还没有保存到服务器，正在自动重试：%1"_s.arg(reason),
                   u"   请不要关机。成绩保存以后考试自动结束；也可以关闭本窗口，"
                   u"稍后再点“完成交卷”。"_s});
    });
    // The service refused the score itself: trying again would not help.
    connect(request, &net::RetryingRequest::failed, this, [this](const QString& text) {
        m_troubled = true;
        showLines({QString(), u"   成绩没有保存到服务器：%1"_s.arg(text),
                   u"   请关闭本窗口，稍后再点“完成交卷”；成绩保存以后考试才结束。"_s});
    });
}

} // namespace gui
