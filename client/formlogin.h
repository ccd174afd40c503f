// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clientcontext.h"
#include "login.h"

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace client {

// The login dialog: finds the student of the admitted class by number, asks for confirmation
// and has the service bind the student's mark row to this computer. Accepted when the student is
// logged in; rejected when the client is to end.
class FormLogin : public QDialog
{
    Q_OBJECT
public:
    // `mainNo` and `mainName` are the main window's LabelsNo and LabelName.
    FormLogin(ClientContext& context, QLabel* mainNo, QLabel* mainName, QWidget* parent = nullptr);

    QLineEdit* EditNum;
    QPushButton* ButtonOk;
    QPushButton* Button2;
    QFrame* PanelShow;
    QLabel* LabelNo;
    QLabel* LabelName;
    QPushButton* Buttonright;
    QPushButton* Buttonreset;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter in the number field looks the number up; true when the key was taken.
    bool EditNumKeyPress(const QKeyEvent* event);
    void ButtonOkClick();
    void ButtonrightClick();
    void ButtonresetClick();
    void Button2Click();
    QPushButton* addButton(QWidget* parent, const char* name, const QString& caption,
                           const QRect& geometry);

    ClientContext& m_context;
    QLabel* m_mainNo;
    QLabel* m_mainName;
};

} // namespace client
