// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/banks.h"
#include "consolesession.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace console {

class FormOutPut;
class FormsetArticle;

// "设 置": typing texts, theory sets, file-operation and spreadsheet task sets, the score
// export and the lab's other settings, one tab each.
class FormSystemSet : public QDialog
{
    Q_OBJECT
public:
    explicit FormSystemSet(const ConsoleSession& session, QWidget* parent = nullptr);

    // The add-text window; the main window creates it after this one.
    FormsetArticle* formsetArticle = nullptr;
    // The score export; the main window creates it after this one.
    FormOutPut* formOutPut = nullptr;

    QTabWidget* PageControl1;
    QTableWidget* DBGridEnglist;
    QTableWidget* DBGridChinese;
    QTableWidget* DBGridLilun;
    QTableWidget* DBGridWindows;
    QTableWidget* DBGridExcel;
    QPushButton* ButtonAddEnglistText;
    QPushButton* Button1;
    QPushButton* ButtonAddChineseText;
    QPushButton* Button2;
    QPushButton* ButtonAddQuestion;
    QPushButton* ButtonDelLilun;
    QPushButton* Button9;
    QPushButton* Button8;
    QPushButton* Button10;
    QPushButton* Button11;
    QPushButton* BitBtnchengji;
    QList<QPushButton*> Buttonclo; // the "Close" button of each tab but the last
    QComboBox* ComboBoxdisk;
    QCheckBox* showAnswer;
    QLineEdit* EditNetwork;
    QPushButton* ButtonNetwork;
    QPushButton* Button12;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ButtoncloClick();
    void ButtonAddEnglistTextClick();
    void ButtonAddChineseTextClick();
    void Button1Click();
    void Button2Click();
    void ButtonAddQuestionClick();
    void ButtonDelLilunClick();
    void Button9Click();
    void Button8Click();
    void Button10Click();
    void Button11Click();
    void BitBtnchengjiClick();
    void ComboBoxdiskChange(const QString& text);
    void showAnswerClick(bool checked);
    void ButtonNetworkClick();
    void Button12Click();

    QWidget* addBankTab(const char* name, const QString& caption, QTableWidget** list,
                        const char* listName, const QList<QPushButton*>& buttons, int listWidth);
    QPushButton* makeButton(const char* name, const QString& caption);
    void addText(const QString& type);
    void deleteText(const QString& type, QTableWidget* list, const QString& question);
    void deleteSet(admin::banks::Bank bank, QTableWidget* list);
    void readTexts();
    void readSets(admin::banks::Bank bank);
    void readOtherSettings();
    QString chooseWorkbook();
    // Asks `question`, imports the chosen workbook and shows the outcome. `busy`: the window
    // says it is busy meanwhile, for an import that shows no boxes of its own.
    void importSet(admin::banks::Bank bank, const QString& question, bool busy,
                   const std::function<admin::banks::ImportOutcome(const QString&)>& import);
    // Shows the outcome of an import; true when the set was stored.
    bool report(const admin::banks::ImportOutcome& outcome);
    std::function<void(int)> progress();

    const ConsoleSession& m_session;
};

} // namespace console
