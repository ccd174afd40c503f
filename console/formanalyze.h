// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis.h"

#include <QDialog>

class FormChooseQuestion;
class FormChooseStudents;
class HistogramChart;
class OptionChart;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

// The first, prior, next and last buttons over a list, with the position between them.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    Navigator(const char* name, QWidget* parent);
    // Enables the buttons for a list of `count` with `current` (-1: none) and shows the place.
    void setPlace(int current, int count);

    QPushButton* First;
    QPushButton* Prior;
    QPushButton* Next;
    QPushButton* Last;
    QLabel* Place;
};

// "试题分析": how one class answered each question of a theory set, the paper at a glance,
// and how many solved each task of a spreadsheet set.
class Formanalyze : public QDialog
{
    Q_OBJECT
public:
    explicit Formanalyze(QWidget* parent = nullptr);

    // The class and configuration windows; the main window creates them beside this one.
    FormChooseStudents* formChooseStudents = nullptr;
    FormChooseQuestion* formChooseQuestion = nullptr;

    // What the window analyses; set only through its buttons.
    const QString& analysedGrade() const { return m_grade; }
    const QString& analysedClass() const { return m_class; }
    const QString& analysedSet() const { return m_set; }
    int currentQuestion() const { return m_current; }
    int currentTask() const { return m_currentTask; }
    const QList<console::analysis::Question>& questions() const { return m_questions; }

    QTabWidget* PageControl1;

    // "理论题分析"
    QStackedWidget* StackTheory;
    Navigator* DBNavigator1;
    QPushButton* BitBtnAddstudents;
    QPushButton* BitBtnAddQuestion;
    QPushButton* ButtonImg;
    QPushButton* ButtonOverview;
    QPlainTextEdit* MemoTitle;
    QPlainTextEdit* MemoAnswer;
    QScrollArea* ScrollBoxPic;
    QLabel* ImagePic;
    QLineEdit* EditRight;
    QLineEdit* EditWorse;
    QLineEdit* Editzhengquelv;
    QGroupBox* GroupBoxOptions;
    QLineEdit* EditA;
    QLineEdit* EditB;
    QLineEdit* EditC;
    QLineEdit* EditD;
    QLineEdit* EditNull;
    QFrame* PanelTF;
    OptionChart* ChartOptions;
    QPushButton* ButtonClose;

    // "全卷概览"
    QTableWidget* StringGridOverview;
    QLabel* LabelOverview;
    QComboBox* ComboBoxComponent;
    HistogramChart* ChartScores;
    QPushButton* ButtonBack;

    // "电子表格分析"
    QLineEdit* EditGradeClass;
    QPushButton* Button1;
    QComboBox* ComboBoxExcel;
    Navigator* DBNavigator2;
    QPlainTextEdit* Qexcelname;

    // Overview columns.
    enum OverviewColumn {
        ColNumber,
        ColType,
        ColTitle,
        ColRight,
        ColRate,
        ColDiscrimination,
        ColAttention,
        OverviewColumns
    };

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void BitBtnAddstudentsClick();
    void BitBtnAddQuestionClick();
    void ButtonImgClick();
    void Button1Click();
    void ButtonOverviewClick();
    void ComboBoxExcelChange(const QString& text);
    void chooseClass();

    QWidget* buildTheoryTab();
    QWidget* buildQuestionPage();
    QWidget* buildOverviewPage();
    QWidget* buildSheetTab();

    // The theory set's question list and its current question.
    void goToQuestion(int index);
    void analyseQuestion();
    void showCounters(const console::analysis::Question& q,
                      const console::analysis::Counts& counts);
    void showPicture(const QByteArray& pic);
    void togglePicture();
    void showDetail(bool detail);

    // The overview of the whole set.
    void readOverview();
    void showHistogram();
    void OverviewDblClick(int row);

    // The spreadsheet set's task list and its current task.
    void goToTask(int index);

    QString m_grade;
    QString m_class;
    QString m_set;
    QList<console::analysis::Question> m_questions;
    int m_current = -1;
    QList<console::analysis::SheetTask> m_tasks;
    int m_currentTask = -1;
    QList<QList<double>> m_classScores;
};
