// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clientcontext.h"
#include "paperrules.h"

#include <QFont>
#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTextEdit;

namespace client {

// The theory paper: one block of controls per question, built from what the exam service
// sends when the paper opens, each answer stored the moment it is given (through AnswerQueue,
// which keeps what the service has not confirmed). A child window of the client's main window;
// closing it frees it.
class FormExam : public QWidget
{
    Q_OBJECT
public:
    explicit FormExam(ClientContext& context, QWidget* parent = nullptr);
    ~FormExam() override;

    // Asks the service for the student's paper and lays it out. Lets the
    // user interface process events between questions, so the partly built paper can already
    // be used, and so it may be closed (and freed) meanwhile: then this returns at once, and
    // the caller must hold the paper in a QPointer. Throws core::Failure.
    void buildPaper();

    QLabel* LabelSay;
    QLabel* LabelPending; // while answers wait for the server
    QScrollArea* ScrollBoxPaper;
    QWidget* PanelPaper;

    // The controls of one question; the paper keeps them by question number (1 is first).
    struct QuestionControls
    {
        QString eid;
        paper::Type type = paper::Type::Other;
        QTextEdit* text = nullptr;
        QGroupBox* group = nullptr;
        // Choice: by shown position, with their source letters; true/false: 正确, 错误.
        std::array<QAbstractButton*, 4> buttons{};
        std::array<QChar, 4> letters{};
        std::array<QLineEdit*, 4> blanks{}; // fill-in, by blank
        std::array<bool, 4> hasBlank{};
        QLabel* picture = nullptr;
    };
    const std::vector<QuestionControls>& questions() const { return m_questions; }
    bool showAnswerMode() const { return ShowAnswerMode; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetPaper();
    bool addQuestion(const paper::Question& q);
    void AddSingleChoiceQuestion(const paper::Question& q);
    void AddMultipleChoiceQuestion(const paper::Question& q);
    void addChoiceQuestion(const paper::Question& q, bool multiple);
    void AddTrueFalseQuestion(const paper::Question& q);
    void AddFillInQuestion(const paper::Question& q);
    bool addPicture(const paper::Question& q);
    void placeHeading(const paper::Block& b, paper::Type t);
    QTextEdit* addTextBox(const QRect& r, const QString& name, const QString& text, bool wrong);
    QGroupBox* addGroupBox(const QRect& r, const QString& caption);
    void placed(const QRect& r);

    void RadioButtonAnswerClick(int number);
    void CheckBoxAnswerClick(int number);
    void TrueFalseAnswerClick(int number, bool isTrue);
    void EditChange(int number);
    void FormKeyDown(int key);
    void FormMouseWheelDown(int pixels);
    void FormMouseWheelUp(int pixels);
    void submitChoice(int number, const QString& answer);
    void showPending(int count);

    ClientContext& m_context;

    // Build state.
    paper::Layout m_layout;
    int QuestionNo = 1;
    bool ShowAnswerMode = false;
    std::vector<QuestionControls> m_questions;
    int m_bottom = 0;
    int m_right = 0;

    QFont m_sayFont;
    int m_buttonHeight = 0;
    int m_editHeight = 0;
    bool m_building = false;
    int m_wheelRest = 0; // eighths of a degree not yet scrolled
};

} // namespace client
