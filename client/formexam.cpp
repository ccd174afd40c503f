// SPDX-License-Identifier: GPL-3.0-or-later
#include "formexam.h"

#include "answerqueue.h"
#include "core/picture.h"
#include "gui/await.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "paperstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace client {

namespace {

const QColor kBackground(71, 166, 243);
const QColor kTextBox(187, 198, 192);
const QColor kWrong(255, 174, 136);
const QColor kChosen(255, 117, 186);
const QColor kNotChosen(71, 166, 243);
const QColor kCaption(255, 74, 255);

constexpr int kPageStep = 50;
constexpr int kWheelStep = 40; // pixels per notch
constexpr int kEventsEveryMs = 40;

const QString kLetters = QStringLiteral("ABCD");

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

void paint(QWidget* w, const QColor& c)
{
    setColour(w, QPalette::Window, c);
    w->setAutoFillBackground(true);
}

} // namespace

FormExam::FormExam(ClientContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("FormExam"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(paper::captionText());
    setFont(gui::songFont(19));
    paint(this, kBackground);
    // With no control focused, the paper itself takes Page Up and Page Down.
    setFocusPolicy(Qt::StrongFocus);

    m_sayFont = gui::songFont(24);
    {
        const QRadioButton probe(QStringLiteral("A"), this);
        m_buttonHeight = probe.sizeHint().height();
        const QLineEdit edit(this);
        m_editHeight = edit.sizeHint().height();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    LabelPending = new QLabel(this);
    LabelPending->setObjectName(QStringLiteral("LabelPending"));
    LabelPending->setContentsMargins(8, 4, 8, 4);
    LabelPending->setWordWrap(true);
    paint(LabelPending, QColor(255, 240, 160));
    setColour(LabelPending, QPalette::WindowText, Qt::black);
    LabelPending->hide();
    layout->addWidget(LabelPending);

    ScrollBoxPaper = new QScrollArea(this);
    ScrollBoxPaper->setObjectName(QStringLiteral("ScrollBoxPaper"));
    ScrollBoxPaper->setFrameShape(QFrame::NoFrame);
    ScrollBoxPaper->setFocusPolicy(Qt::NoFocus);
    ScrollBoxPaper->setWidgetResizable(false);
    paint(ScrollBoxPaper->viewport(), kBackground);
    ScrollBoxPaper->installEventFilter(this);
    ScrollBoxPaper->viewport()->installEventFilter(this);
    layout->addWidget(ScrollBoxPaper);

    PanelPaper = nullptr;
    LabelSay = nullptr;
    resetPaper();

    AnswerQueue* queue = AnswerQueue::instance();
    connect(queue, &AnswerQueue::pendingChanged, this, &FormExam::showPending);
    connect(queue, &AnswerQueue::refused, this,
            [this](const AnswerQueue::Answer& a, const QString& text) {
                if (a.studentId == m_context.StudentId && a.examName == m_context.ExamName)
                    gui::Dialogs::refuse(this, text, QStringLiteral("答案没有保存"));
            });
    showPending(queue->pending());
}

FormExam::~FormExam() = default;

void FormExam::resetPaper()
{
    delete ScrollBoxPaper->takeWidget();
    PanelPaper = new QWidget;
    PanelPaper->setObjectName(QStringLiteral("PanelPaper"));
    paint(PanelPaper, kBackground);
    LabelSay = new QLabel(PanelPaper);
    LabelSay->setObjectName(QStringLiteral("LabelSay"));
    LabelSay->setFont(m_sayFont);
    setColour(LabelSay, QPalette::WindowText, Qt::red);
    LabelSay->setWordWrap(true);
    LabelSay->setGeometry(50, 0, 600, 50);
    ScrollBoxPaper->setWidget(PanelPaper);

    m_layout = paper::Layout();
    QuestionNo = 1;
    ShowAnswerMode = false;
    m_questions.clear();
    m_bottom = 0;
    m_right = 0;
    PanelPaper->resize(800, 200);
}

void FormExam::buildPaper()
{
    if (m_building)
        return; // asked again while the events of the first build ran
    m_building = true;
    const QPointer<FormExam> alive(this);
    const auto done = qScopeGuard([alive] {
        if (alive)
            alive->m_building = false;
    });
    resetPaper();
    // Answers an earlier run could not store go first, so the paper shows them.
    AnswerQueue::instance()->resume(m_context.StudentId, m_context.ExamName);
    const auto waiting =
        AnswerQueue::instance()->waitingFor(m_context.StudentId, m_context.ExamName);
    paper::StudentPaper read = paper::paperFrom(
        gui::request(QStringLiteral("paper"), paper::paperRequest(m_context.StudentId)));
    if (!alive)
        return;
    QList<paper::Question>& questions = read.questions;
    paper::showWaitingAnswers(questions, waiting);
    ShowAnswerMode = read.showAnswers;

    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (const paper::Question& q : questions) {
        // Each round of events repaints the window; a few dozen a second keep it lively
        // without costing more than the questions themselves.
        if (sinceEvents.elapsed() >= kEventsEveryMs) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
            if (!alive)
                return;
        }
        if (!addQuestion(q))
            return;
        ++QuestionNo;
    }

    auto* closing = new QLabel(paper::closingText(), PanelPaper);
    closing->setObjectName(QStringLiteral("LabelEnd"));
    closing->setFont(m_sayFont);
    closing->setPalette(LabelSay->palette());
    closing->setGeometry(m_layout.closingLine());
    closing->show();
    placed(closing->geometry());
}

// One question; false when the paper was freed while a message box was open.
bool FormExam::addQuestion(const paper::Question& q)
{
    m_questions.push_back({});
    m_questions.back().eid = q.eid;
    m_questions.back().type = q.type;
    switch (q.type) {
    case paper::Type::Single:
        AddSingleChoiceQuestion(q);
        break;
    case paper::Type::Multiple:
        AddMultipleChoiceQuestion(q);
        break;
    case paper::Type::TrueFalse:
        AddTrueFalseQuestion(q);
        break;
    case paper::Type::FillIn:
        AddFillInQuestion(q);
        break;
    case paper::Type::Other:
        break;
    }
    if (!q.pic.isEmpty())
        return addPicture(q);
    return true;
}

void FormExam::placed(const QRect& r)
{
    m_bottom = std::max(m_bottom, r.bottom() + 1);
    m_right = std::max(m_right, r.right() + 1);
    // The part already built can be scrolled to while the rest is read.
    PanelPaper->resize(std::max(800, m_right + 30), m_bottom + 30);
}

void FormExam::placeHeading(const paper::Block& b, paper::Type t)
{
    if (!b.hasHeading)
        return;
    auto* heading = new QLabel(paper::headingText(t), PanelPaper);
    heading->setObjectName(QStringLiteral("LabelHeading%1").arg(int(t)));
    heading->setFont(m_sayFont);
    heading->setPalette(LabelSay->palette());
    heading->setWordWrap(true);
    heading->setGeometry(b.heading);
    heading->show();
    placed(b.heading);
}

QTextEdit* FormExam::addTextBox(const QRect& r, const QString& name, const QString& text,
                                bool wrong)
{
    auto* box = new QTextEdit(PanelPaper);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    // The boxes were sized for five lines of 宋体; other CJK faces set lines wider apart, which
    // would hide the last option behind the scroll bar. With the document's 4 px margins, five
    // lines of this height fill the 120 px of a box.
    gui::setTextWithLineHeight(box, text, gui::songLineHeight(font().pixelSize()));
    setColour(box, QPalette::Base, wrong ? kWrong : kTextBox);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(paper::lineCount(text) > paper::kMaxPlainLines
                                        ? Qt::ScrollBarAlwaysOn
                                        : Qt::ScrollBarAsNeeded);
    box->setGeometry(r);
    box->show();
    placed(r);
    return box;
}

QGroupBox* FormExam::addGroupBox(const QRect& r, const QString& caption)
{
    auto* group = new QGroupBox(caption, PanelPaper);
    group->setObjectName(QStringLiteral("GroupBox%1").arg(QuestionNo));
    setColour(group, QPalette::WindowText, kCaption);
    group->setGeometry(r);
    placed(r);
    return group;
}

void FormExam::AddSingleChoiceQuestion(const paper::Question& q)
{
    addChoiceQuestion(q, false);
}

void FormExam::AddMultipleChoiceQuestion(const paper::Question& q)
{
    addChoiceQuestion(q, true);
}

void FormExam::addChoiceQuestion(const paper::Question& q, bool multiple)
{
    const QString order = paper::pickOptionOrder(ShowAnswerMode, *QRandomGenerator::global());
    const paper::Block b = m_layout.place(q.type);
    placeHeading(b, q.type);
    QuestionControls& c = m_questions.back();
    c.text =
        addTextBox(b.textBox, u'S' + q.eid, paper::choiceText(QuestionNo, q, order, ShowAnswerMode),
                   ShowAnswerMode && paper::answeredWrongly(q));
    c.group = addGroupBox(b.groupBox, paper::groupCaption(QuestionNo, q));
    const QString stored = q.storedText(0);
    for (int k = 0; k < 4; ++k) {
        const QChar letter = order.at(k);
        QAbstractButton* button = multiple ? static_cast<QAbstractButton*>(new QCheckBox(c.group))
                                           : new QRadioButton(c.group);
        button->setText(QString(kLetters.at(k)));
        button->setObjectName(u'c' + QString(letter) + QString::number(QuestionNo));
        setColour(button, QPalette::WindowText, Qt::black);
        button->setGeometry(paper::choiceButtonRect(k, m_buttonHeight));
        const bool chosen = multiple ? stored.contains(letter) : stored == QString(letter);
        if (chosen) {
            button->setChecked(true);
            paint(button, kChosen);
        }
        c.buttons[k] = button;
        c.letters[k] = letter;
    }
    // Connected after the restore, so showing a stored answer writes nothing.
    const int number = QuestionNo;
    for (QAbstractButton* button : c.buttons) {
        connect(button, &QAbstractButton::clicked, this, [this, number, multiple] {
            if (multiple)
                CheckBoxAnswerClick(number);
            else
                RadioButtonAnswerClick(number);
        });
    }
    c.group->show();
}

void FormExam::AddTrueFalseQuestion(const paper::Question& q)
{
    const paper::Block b = m_layout.place(q.type);
    placeHeading(b, q.type);
    QuestionControls& c = m_questions.back();
    c.text =
        addTextBox(b.textBox, u'P' + q.eid, paper::trueFalseText(QuestionNo, q, ShowAnswerMode),
                   ShowAnswerMode && paper::answeredWrongly(q));
    c.group = addGroupBox(b.groupBox, paper::groupCaption(QuestionNo, q));
    const int number = QuestionNo;
    for (const bool isTrue : {true, false}) {
        auto* button =
            new QRadioButton(isTrue ? QStringLiteral("正确") : QStringLiteral("错误"), c.group);
        button->setObjectName((isTrue ? u'T' : u'F') + QString::number(number));
        setColour(button, QPalette::WindowText, Qt::black);
        button->setGeometry(paper::trueFalseButtonRect(isTrue, m_buttonHeight));
        if (q.storedText(0) == (isTrue ? u"T" : u"F")) {
            button->setChecked(true);
            paint(button, kChosen);
        }
        c.buttons[isTrue ? 0 : 1] = button;
        c.letters[isTrue ? 0 : 1] = isTrue ? u'T' : u'F';
        connect(button, &QAbstractButton::clicked, this,
                [this, number, isTrue] { TrueFalseAnswerClick(number, isTrue); });
    }
    c.group->show();
}

void FormExam::AddFillInQuestion(const paper::Question& q)
{
    const paper::Block b = m_layout.place(q.type);
    placeHeading(b, q.type);
    QuestionControls& c = m_questions.back();
    c.text = addTextBox(b.textBox, u'S' + q.eid, paper::fillInText(QuestionNo, q, ShowAnswerMode),
                        ShowAnswerMode && paper::answeredWrongly(q));
    c.group = addGroupBox(b.groupBox, paper::groupCaption(QuestionNo, q));
    c.hasBlank = paper::blanksOf(q);
    const int number = QuestionNo;
    for (int i = 0; i < 4; ++i) {
        if (!c.hasBlank[i])
            continue;
        auto* edit = new QLineEdit(c.group);
        edit->setObjectName(u'c' + QString(kLetters.at(i)) + QString::number(number));
        edit->setGeometry(paper::blankRect(i, m_editHeight));
        // Connected before the restore: each restored blank is written back at once.
        connect(edit, &QLineEdit::textChanged, this, [this, number] { EditChange(number); });
        c.blanks[i] = edit;
    }
    c.group->show();
    for (int i = 0; i < 4; ++i) {
        if (c.blanks[i] && !q.storedText(i).isEmpty())
            c.blanks[i]->setText(q.storedText(i));
    }
}

bool FormExam::addPicture(const paper::Question& q)
{
    const core::picture::Decoded d = core::picture::decodeJpeg(q.pic);
    if (!d.ok()) {
        const QPointer<FormExam> alive(this);
        gui::Dialogs::notice(this, QStringLiteral("图像读取错误"));
        return !alive.isNull();
    }
    auto* picture = new QLabel(PanelPaper);
    picture->setObjectName(QStringLiteral("Image%1").arg(QuestionNo));
    picture->setPixmap(QPixmap::fromImage(d.image));
    picture->setGeometry(QRect(m_layout.placePicture(q.type, d.image.height()), d.image.size()));
    picture->show();
    placed(picture->geometry());
    m_questions.back().picture = picture;
    return true;
}

void FormExam::RadioButtonAnswerClick(int number)
{
    const QuestionControls& c = m_questions.at(number - 1);
    c.text->setFocus();
    QString answer;
    for (int k = 0; k < 4; ++k) {
        paint(c.buttons[k], c.buttons[k]->isChecked() ? kChosen : kNotChosen);
        if (c.buttons[k]->isChecked())
            answer = QString(c.letters[k]);
    }
    submitChoice(number, answer);
}

void FormExam::CheckBoxAnswerClick(int number)
{
    const QuestionControls& c = m_questions.at(number - 1);
    c.text->setFocus();
    QString ticked;
    for (int k = 0; k < 4; ++k) {
        paint(c.buttons[k], c.buttons[k]->isChecked() ? kChosen : kNotChosen);
        if (c.buttons[k]->isChecked())
            ticked.append(c.letters[k]);
    }
    submitChoice(number, paper::multipleAnswer(ticked));
}

void FormExam::TrueFalseAnswerClick(int number, bool isTrue)
{
    const QuestionControls& c = m_questions.at(number - 1);
    paint(c.buttons[0], isTrue ? kChosen : kNotChosen);
    paint(c.buttons[1], isTrue ? kNotChosen : kChosen);
    submitChoice(number, isTrue ? QStringLiteral("T") : QStringLiteral("F"));
}

void FormExam::submitChoice(int number, const QString& answer)
{
    AnswerQueue::instance()->submit(paper::choiceAnswer(m_context.StudentId, m_context.ExamName,
                                                        m_questions.at(number - 1).eid, answer));
}

void FormExam::EditChange(int number)
{
    const QuestionControls& c = m_questions.at(number - 1);
    std::array<QString, 4> texts;
    for (int i = 0; i < 4; ++i) {
        if (c.blanks[i])
            texts[i] = c.blanks[i]->text();
    }
    AnswerQueue::instance()->submit(
        paper::fillInAnswer(m_context.StudentId, m_context.ExamName, c.eid, c.hasBlank, texts));
}

void FormExam::FormKeyDown(int key)
{
    QScrollBar* bar = ScrollBoxPaper->verticalScrollBar();
    bar->setValue(bar->value() + (key == Qt::Key_PageDown ? kPageStep : -kPageStep));
}

void FormExam::FormMouseWheelDown(int pixels)
{
    QScrollBar* bar = ScrollBoxPaper->verticalScrollBar();
    bar->setValue(bar->value() + pixels);
}

void FormExam::FormMouseWheelUp(int pixels)
{
    QScrollBar* bar = ScrollBoxPaper->verticalScrollBar();
    bar->setValue(bar->value() - pixels);
}

void FormExam::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
        FormKeyDown(event->key());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FormExam::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBoxPaper && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            FormKeyDown(key);
            return true;
        }
    }
    if (watched == ScrollBoxPaper->viewport() && event->type() == QEvent::Wheel) {
        // 120 eighths of a degree make one notch; finer wheels add up to it.
        m_wheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int notches = m_wheelRest / 120;
        m_wheelRest -= notches * 120;
        if (notches < 0)
            FormMouseWheelDown(-notches * kWheelStep);
        else if (notches > 0)
            FormMouseWheelUp(notches * kWheelStep);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FormExam::closeEvent(QCloseEvent* event)
{
    // The answers stay in the queue, which goes on trying after the paper is gone.
    const int waiting = AnswerQueue::instance()->pending();
    if (waiting > 0 && !gui::Dialogs::confirm(this, paper::pendingCloseQuestion(waiting))) {
        event->ignore();
        return;
    }
    event->accept();
}

void FormExam::showPending(int count)
{
    LabelPending->setText(paper::pendingText(count));
    LabelPending->setVisible(count > 0);
}

} // namespace client
