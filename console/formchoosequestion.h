// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace console {

// "题目设置": the exam name, the components that take part, their texts and sets and the
// typing times, stored in the console's classroom row.
class FormChooseQuestion : public QDialog
{
    Q_OBJECT
public:
    // `classroomKey` is read when the window is shown: the main window learns it at start-up.
    FormChooseQuestion(const QString* classroomKey, QWidget* parent = nullptr);

    // Read by the opener after the window closes.
    QString ChosenLilun; // cleared at every showing; set only by "完 成"
    QString ChosenExam;  // set by "完 成"; kept otherwise

    QLineEdit* EditNowExam;
    QCheckBox* Englist;
    QCheckBox* Chinese;
    QCheckBox* Lilun;
    QCheckBox* Windows;
    QCheckBox* Excel;
    QComboBox* ComboBoxEnglist;
    QComboBox* ComboBoxChineseText;
    QComboBox* ComboBoxLilun;
    QComboBox* ComboBoxWindows;
    QComboBox* ComboBoxExcel;
    QLineEdit* EditEtime;
    QLineEdit* EditCtime;
    QLineEdit* EditlilunTime;
    QLineEdit* EditWinTime;
    QLineEdit* EditExcelTime;
    QFrame* PanelExcel;
    QPushButton* ButtonCancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeControls();
    void layOut();
    void FormShow();
    void ButtonCancelClick();
    // Whether a typed character reaches the control.
    bool EditEtimeKeyPress(QChar key) const;
    bool ComboBoxEnglistKeyPress(QChar key) const;
    void fillList(QComboBox* list, const QStringList& names);

    const QString* m_classroomKey;
    QList<QLineEdit*> m_timeEdits;
};

} // namespace console
