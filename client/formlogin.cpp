// SPDX-License-Identifier: GPL-3.0-or-later
#include "formlogin.h"

#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/named.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace client {

// Two layers share one fixed window: the entry row with its two buttons, and PanelShow on top for
// the confirmation. ButtonOkClick looks the number up and raises the panel, ButtonresetClick takes
// it away again, and ButtonrightClick logs in and accepts the dialog. The window flags ask for a
// title bar without a close box.
FormLogin::FormLogin(ClientContext& context, QLabel* mainNo, QLabel* mainName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_context(context), m_mainNo(mainNo), m_mainName(mainName)
{
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("登陆"));
    setFont(gui::songFont(20));
    setFixedSize(414, 140);
    setModal(true);

    auto* caption = new QLabel(QStringLiteral("学号"), this);
    caption->setGeometry(30, 22, 60, 34);
    EditNum = new QLineEdit(this);
    EditNum->setObjectName(QStringLiteral("EditNum"));
    EditNum->setGeometry(95, 22, 280, 34);
    // The filter sees key presses before the field does, which lets eventFilter turn Enter into a
    // lookup.
    EditNum->installEventFilter(this);
    ButtonOk = addButton(this, "ButtonOk", QStringLiteral("确  定"), {95, 80, 120, 38});
    Button2 = addButton(this, "Button2", QStringLiteral("退  出"), {255, 80, 120, 38});

    // The confirmation lies over the entry row when it shows.
    PanelShow = new QFrame(this);
    PanelShow->setObjectName(QStringLiteral("PanelShow"));
    PanelShow->setFrameShape(QFrame::NoFrame);
    // Without its own background the panel would let the entry row show through.
    PanelShow->setAutoFillBackground(true);
    // Reaches from (10, 10) to x 404 and y 130, so it covers the number field and both buttons,
    // which end at x 375 and y 118.
    PanelShow->setGeometry(10, 10, 394, 120);
    auto* noCaption = new QLabel(QStringLiteral("学号"), PanelShow);
    noCaption->setGeometry(10, 10, 50, 34);
    LabelNo = new QLabel(PanelShow);
    LabelNo->setObjectName(QStringLiteral("LabelNo"));
    LabelNo->setGeometry(62, 10, 120, 34);
    auto* nameCaption = new QLabel(QStringLiteral("姓名"), PanelShow);
    nameCaption->setGeometry(190, 10, 50, 34);
    LabelName = new QLabel(PanelShow);
    LabelName->setObjectName(QStringLiteral("LabelName"));
    LabelName->setGeometry(242, 10, 150, 34);
    Buttonright = addButton(PanelShow, "Buttonright", QStringLiteral("正  确"), {60, 66, 120, 38});
    Buttonreset =
        addButton(PanelShow, "Buttonreset", QStringLiteral("重新输入"), {210, 66, 130, 38});
    // Hidden explicitly, or it would appear together with the dialog before any student has been
    // found.
    PanelShow->hide();

    connect(ButtonOk, &QPushButton::clicked, this, &FormLogin::ButtonOkClick);
    connect(Button2, &QPushButton::clicked, this, &FormLogin::Button2Click);
    connect(Buttonright, &QPushButton::clicked, this, &FormLogin::ButtonrightClick);
    connect(Buttonreset, &QPushButton::clicked, this, &FormLogin::ButtonresetClick);
}

QPushButton* FormLogin::addButton(QWidget* parent, const char* name, const QString& caption,
                                  const QRect& geometry)
{
    // Enter belongs to the number field alone.
    auto* b = gui::dialogButton(name, caption, parent);
    b->setGeometry(geometry);
    return b;
}

void FormLogin::showEvent(QShowEvent* event)
{
    // Screen centre less the dialog's own centre gives the top left corner. On a free 1920 x 1080
    // screen that is (959, 539) - (206, 69) = (753, 470). Without a screen the dialog is not
    // moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    EditNum->setFocus();
    QDialog::showEvent(event);
}

// There is no way out but the buttons: no close box, and Escape does nothing.
void FormLogin::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Escape with reject(), and FormMain::FormShow takes a rejected login as
    // a reason not to show the client.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormLogin::closeEvent(QCloseEvent* event)
{
    // Spontaneous events come from the window system, for instance a close shortcut, and are
    // ignored. A close() called by the program is not spontaneous and goes on to QDialog.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool FormLogin::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the event here, so neither the field nor the dialog acts on the same
    // Enter again.
    if (watched == EditNum && event->type() == QEvent::KeyPress &&
        EditNumKeyPress(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool FormLogin::EditNumKeyPress(const QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Other keys return false and
    // reach the field as normal typing.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    ButtonOkClick();
    return true;
}

void FormLogin::ButtonOkClick()
{
    gui::guarded(this, [this] {
        const StudentNumber number = readStudentNumber(EditNum->text());
        // Stays empty only for a usable number; each other status sets the text that stops the
        // lookup below.
        QString refusal;
        switch (number.status) {
        case StudentNumber::Empty:
            refusal = QStringLiteral("请输入学号");
            break;
        case StudentNumber::NotDigits:
            refusal = QStringLiteral("学号只能由数字组成，请重新输入");
            break;
        case StudentNumber::TooLong:
            refusal = QStringLiteral("学号太长，请重新输入");
            break;
        case StudentNumber::Number:
            break;
        }
        if (!refusal.isEmpty()) {
            gui::Dialogs::refuse(this, refusal);
            // The whole entry is selected so that the next digit typed replaces it.
            EditNum->selectAll();
            EditNum->setFocus();
            return;
        }
        const QList<Student> rows =
            studentsFrom(gui::request(QStringLiteral("student"), studentRequest(number.value)));
        if (rows.isEmpty()) {
            gui::Dialogs::refuse(this, QStringLiteral("找不到这个学号学生记录，请重新输入学号"));
            reject();
            return;
        }
        // With several rows the student is ambiguous, so nothing is stored and the dialog stays
        // open on the entry row.
        if (rows.size() > 1) {
            gui::Dialogs::refuse(this,
                                 QStringLiteral("找到2个以上的相同学号的学生记录，请老师处理"));
            return;
        }
        const Student& student = rows.first();
        LabelNo->setText(student.number);
        LabelName->setText(student.name);
        // ButtonrightClick sends this id to the service, so it must be set before the panel offers
        // its button.
        m_context.StudentId = student.id;
        m_mainNo->setText(number.text);
        m_mainName->setText(student.name);
        PanelShow->move(10, 10);
        PanelShow->show();
        PanelShow->raise();
        // Takes the focus off the covered number field, where Enter would start another lookup.
        Buttonright->setFocus();
    });
}

void FormLogin::ButtonresetClick()
{
    PanelShow->hide();
    EditNum->clear();
    EditNum->setFocus();
}

void FormLogin::ButtonrightClick()
{
    gui::guarded(this, [this] {
        // The service binds the row to this computer's address, or refuses with the box the
        // students know ("你已经在：   … 号的电脑考试，…") when another computer holds it.
        try {
            // The dialog is accepted only after this request returns. A Refused ends in reject();
            // another exception skips both and leaves through gui::guarded with the dialog
            // undecided.
            gui::request(QStringLiteral("login"), loginRequest(m_context.StudentId));
        } catch (const core::Refused& refused) {
            gui::Dialogs::refuse(this, refused.text());
            reject();
            return;
        }
        accept();
    });
}

void FormLogin::Button2Click()
{
    reject();
}

} // namespace client
