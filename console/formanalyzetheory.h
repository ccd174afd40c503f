// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/analysis.h"

#include <QWidget>

// Declares the widget that analyses a theory set for one class: a question view and an overview
// table with a histogram. The class and the set come in through setClass and analyseSet, and the
// accessors give back what is held. The two signals run the other way: the page asks for a class
// or a set without choosing one itself.
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;

namespace console {

class HistogramChart;
class Navigator;
class OptionChart;

// "理论题分析": how one class answered each question of a theory set, and the paper at a
// glance.
class TheoryAnalysisPage : public QWidget
{
    Q_OBJECT
public:
    explicit TheoryAnalysisPage(QWidget* parent = nullptr);

    // The class analysed; chosen through the dialog, which tells both pages.
    void setClass(const QString& grade, const QString& cls);
    // Reads the questions of `set` and analyses the first.
    void analyseSet(const QString& set);

    // Returns a reference to the member, so it changes with a later analyseSet and must not
    // outlive the page; copy it to keep the old name.
    const QString& analysedSet() const { return m_set; }
    // Starts at -1, so test it before using it as an index into questions().
    int currentQuestion() const { return m_current; }
    const QList<admin::analysis::Question>& questions() const { return m_questions; }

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

    // The values count up from 0, so ColNumber is 0, ColAttention is 6 and the closing
    // OverviewColumns is 7, the number of columns. A new column belongs before it.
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

signals:
    // "选择学生" and "选择试题": the dialog runs the choosing windows.
    void classWanted();
    // Carries no arguments: the answer comes back through analyseSet.
    void setWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildQuestionPage();
    QWidget* buildQuestionView(QWidget* page);
    QWidget* buildCounters(QWidget* page);
    QWidget* buildOverviewPage();
    void ButtonImgClick();
    void ButtonOverviewClick();

    void goToQuestion(int index);
    void analyseQuestion();
    void showCounters(const admin::analysis::Question& q, const admin::analysis::Counts& counts);
    void showPicture(const QByteArray& pic);
    void togglePicture();
    void showDetail(bool detail);

    void readOverview();
    void showHistogram();
    void OverviewDblClick(int row);

    QString m_grade;
    QString m_class;
    QString m_set;
    QList<admin::analysis::Question> m_questions;
    int m_current = -1;
    QList<QList<double>> m_classScores;
};

} // namespace console
