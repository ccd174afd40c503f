// SPDX-License-Identifier: GPL-3.0-or-later
#include "formanalyze.h"

#include "core/picture.h"
#include "formanalyzecharts.h"
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "gui/fonts.h"
#include "gui/guard.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace analysis = console::analysis;
using gui::Dialogs;

Navigator::Navigator(const char* name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1StringView(name));
    auto button = [this](const char* n, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1StringView(n));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        b->setFixedWidth(36);
        return b;
    };
    First = button("First", QStringLiteral("|◀"), QStringLiteral("第一题"));
    Prior = button("Prior", QStringLiteral("◀"), QStringLiteral("上一题"));
    Place = new QLabel(this);
    Place->setObjectName(QStringLiteral("Place"));
    Place->setAlignment(Qt::AlignCenter);
    Place->setMinimumWidth(70);
    Next = button("Next", QStringLiteral("▶"), QStringLiteral("下一题"));
    Last = button("Last", QStringLiteral("▶|"), QStringLiteral("最后一题"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QWidget* w :
         {static_cast<QWidget*>(First), static_cast<QWidget*>(Prior), static_cast<QWidget*>(Place),
          static_cast<QWidget*>(Next), static_cast<QWidget*>(Last)})
        row->addWidget(w);
    setPlace(-1, 0);
}

void Navigator::setPlace(int current, int count)
{
    First->setEnabled(current > 0);
    Prior->setEnabled(current > 0);
    Next->setEnabled(current >= 0 && current + 1 < count);
    Last->setEnabled(current >= 0 && current + 1 < count);
    Place->setText(current < 0 ? QString() : QStringLiteral("%1 / %2").arg(current + 1).arg(count));
}

namespace {

QLineEdit* valueBox(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1StringView(name));
    e->setReadOnly(true);
    e->setFixedWidth(80);
    return e;
}

QPlainTextEdit* textBox(const char* name, QWidget* parent)
{
    auto* t = new QPlainTextEdit(parent);
    t->setObjectName(QLatin1StringView(name));
    t->setReadOnly(true);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return t;
}

QString typeName(const analysis::Question& q)
{
    const QString t = q.ntype.trimmed();
    if (t == u"0")
        return QStringLiteral("单选");
    if (t == u"1")
        return QStringLiteral("多选");
    if (t == u"2")
        return QStringLiteral("判断");
    if (t == u"3")
        return QStringLiteral("填空");
    return t;
}

// An overview cell that sorts by a number rather than by its text.
class NumberItem : public QTableWidgetItem
{
public:
    NumberItem(const QString& text, double key) : QTableWidgetItem(text)
    {
        setData(Qt::UserRole, key);
    }
    bool operator<(const QTableWidgetItem& other) const override
    {
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

constexpr int kQuestionIndexRole = Qt::UserRole + 1;

} // namespace

Formanalyze::Formanalyze(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formanalyze"));
    setWindowTitle(QStringLiteral("试题分析"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(gui::songFont(16));
    resize(860, 580);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildTheoryTab(), QStringLiteral("理论题分析"));
    auto* system = new QWidget;
    system->setObjectName(QStringLiteral("TabSheetSystem"));
    PageControl1->addTab(system, QStringLiteral("操作系统分析"));
    PageControl1->addTab(buildSheetTab(), QStringLiteral("电子表格分析"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
}

QWidget* Formanalyze::buildTheoryTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetTheory"));
    DBNavigator1 = new Navigator("DBNavigator1", page);
    auto button = [page](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, page);
        b->setObjectName(QLatin1StringView(name));
        b->setAutoDefault(false);
        return b;
    };
    BitBtnAddstudents = button("BitBtnAddstudents", QStringLiteral("选择学生"));
    BitBtnAddQuestion = button("BitBtnAddQuestion", QStringLiteral("选择试题"));
    ButtonImg = button("ButtonImg", QStringLiteral("图"));
    ButtonOverview = button("ButtonOverview", QStringLiteral("全卷概览"));
    ButtonImg->setFixedWidth(40);

    StackTheory = new QStackedWidget(page);
    StackTheory->setObjectName(QStringLiteral("StackTheory"));
    StackTheory->addWidget(buildQuestionPage());
    StackTheory->addWidget(buildOverviewPage());

    auto* bar = new QHBoxLayout;
    bar->addWidget(DBNavigator1);
    bar->addSpacing(12);
    for (QPushButton* b : {BitBtnAddstudents, BitBtnAddQuestion, ButtonImg, ButtonOverview})
        bar->addWidget(b);
    bar->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(StackTheory, 1);

    connect(DBNavigator1->First, &QPushButton::clicked, this, [this] { goToQuestion(0); });
    connect(DBNavigator1->Prior, &QPushButton::clicked, this,
            [this] { goToQuestion(m_current - 1); });
    connect(DBNavigator1->Next, &QPushButton::clicked, this,
            [this] { goToQuestion(m_current + 1); });
    connect(DBNavigator1->Last, &QPushButton::clicked, this,
            [this] { goToQuestion(int(m_questions.size()) - 1); });
    connect(BitBtnAddstudents, &QPushButton::clicked, this, &Formanalyze::BitBtnAddstudentsClick);
    connect(BitBtnAddQuestion, &QPushButton::clicked, this, &Formanalyze::BitBtnAddQuestionClick);
    connect(ButtonImg, &QPushButton::clicked, this, &Formanalyze::ButtonImgClick);
    connect(ButtonOverview, &QPushButton::clicked, this, &Formanalyze::ButtonOverviewClick);
    return page;
}

QWidget* Formanalyze::buildQuestionPage()
{
    auto* page = new QWidget;
    // The question text, the detail box and the picture share one place.
    auto* left = new QWidget(page);
    auto* stack = new QGridLayout(left);
    stack->setContentsMargins(0, 0, 0, 0);
    MemoTitle = textBox("MemoTitle", left);
    MemoAnswer = textBox("MemoAnswer", left);
    MemoAnswer->hide();
    ScrollBoxPic = new QScrollArea(left);
    ScrollBoxPic->setObjectName(QStringLiteral("ScrollBoxPic"));
    ImagePic = new QLabel;
    ImagePic->setObjectName(QStringLiteral("ImagePic"));
    ScrollBoxPic->setWidget(ImagePic);
    ScrollBoxPic->setWidgetResizable(false);
    ScrollBoxPic->hide();
    for (QWidget* w : {static_cast<QWidget*>(MemoTitle), static_cast<QWidget*>(MemoAnswer),
                       static_cast<QWidget*>(ScrollBoxPic)})
        stack->addWidget(w, 0, 0);
    for (QWidget* w : {MemoTitle->viewport(), MemoAnswer->viewport(), ScrollBoxPic->viewport(),
                       static_cast<QWidget*>(ImagePic)})
        w->installEventFilter(this);
    MemoTitle->setContextMenuPolicy(Qt::NoContextMenu);
    MemoAnswer->setContextMenuPolicy(Qt::NoContextMenu);

    auto* right = new QWidget(page);
    right->setFixedWidth(250);
    EditRight = valueBox("EditRight", right);
    EditWorse = valueBox("EditWorse", right);
    Editzhengquelv = valueBox("Editzhengquelv", right);
    auto* counters = new QFormLayout;
    counters->addRow(QStringLiteral("正确次数"), EditRight);
    counters->addRow(QStringLiteral("错误次数"), EditWorse);
    counters->addRow(QStringLiteral("正确率"), Editzhengquelv);

    GroupBoxOptions = new QGroupBox(right);
    GroupBoxOptions->setObjectName(QStringLiteral("GroupBoxOptions"));
    auto* options = new QGridLayout(GroupBoxOptions);
    EditA = valueBox("EditA", GroupBoxOptions);
    EditB = valueBox("EditB", GroupBoxOptions);
    EditC = valueBox("EditC", GroupBoxOptions);
    EditD = valueBox("EditD", GroupBoxOptions);
    EditNull = valueBox("EditNull", GroupBoxOptions);
    const QStringList captions{QStringLiteral("选A人数"), QStringLiteral("选B人数"),
                               QStringLiteral("选C人数"), QStringLiteral("选D人数"),
                               QStringLiteral("没有作答")};
    const QList<QLineEdit*> boxes{EditA, EditB, EditC, EditD, EditNull};
    for (int i = 0; i < boxes.size(); ++i) {
        options->addWidget(new QLabel(captions.at(i), GroupBoxOptions), i, 0);
        options->addWidget(boxes.at(i), i, 1);
    }
    // Over the labels of A and B, so their boxes read as T and F.
    PanelTF = new QFrame(GroupBoxOptions);
    PanelTF->setObjectName(QStringLiteral("PanelTF"));
    PanelTF->setAutoFillBackground(true);
    auto* tf = new QVBoxLayout(PanelTF);
    tf->setContentsMargins(0, 0, 0, 0);
    tf->addWidget(new QLabel(QStringLiteral("选T人数"), PanelTF));
    tf->addWidget(new QLabel(QStringLiteral("选F人数"), PanelTF));
    options->addWidget(PanelTF, 0, 0, 2, 1);
    PanelTF->hide();
    ChartOptions = new OptionChart(GroupBoxOptions);
    options->addWidget(ChartOptions, 5, 0, 1, 2);

    ButtonClose = new QPushButton(QStringLiteral("关 闭"), right);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setAutoDefault(false);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(counters);
    column->addWidget(GroupBoxOptions);
    column->addStretch();
    column->addWidget(ButtonClose, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(left, 1);
    layout->addWidget(right);
    return page;
}

QWidget* Formanalyze::buildOverviewPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageOverview"));
    LabelOverview = new QLabel(page);
    LabelOverview->setObjectName(QStringLiteral("LabelOverview"));
    LabelOverview->setWordWrap(true);
    StringGridOverview = new QTableWidget(0, OverviewColumns, page);
    StringGridOverview->setObjectName(QStringLiteral("StringGridOverview"));
    StringGridOverview->setHorizontalHeaderLabels(
        {QStringLiteral("题号"), QStringLiteral("题型"), QStringLiteral("题目"),
         QStringLiteral("正确/总数"), QStringLiteral("正确率"), QStringLiteral("区分度"),
         QStringLiteral("提示")});
    StringGridOverview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridOverview->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridOverview->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridOverview->setColumnWidth(ColNumber, 50);
    StringGridOverview->setColumnWidth(ColType, 50);
    StringGridOverview->setColumnWidth(ColTitle, 260);
    StringGridOverview->setColumnWidth(ColRight, 90);
    StringGridOverview->setColumnWidth(ColRate, 70);
    StringGridOverview->setColumnWidth(ColDiscrimination, 70);
    StringGridOverview->horizontalHeader()->setStretchLastSection(true);
    StringGridOverview->verticalHeader()->hide();
    StringGridOverview->setToolTip(QStringLiteral("双击打开这道题"));
    connect(StringGridOverview, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OverviewDblClick(row); });

    ComboBoxComponent = new QComboBox(page);
    ComboBoxComponent->setObjectName(QStringLiteral("ComboBoxComponent"));
    ComboBoxComponent->addItems(analysis::componentNames());
    ComboBoxComponent->setCurrentIndex(2);
    connect(ComboBoxComponent, &QComboBox::currentIndexChanged, this, [this] { showHistogram(); });
    ChartScores = new HistogramChart(page);
    ButtonBack = new QPushButton(QStringLiteral("逐题分析"), page);
    ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
    ButtonBack->setAutoDefault(false);
    connect(ButtonBack, &QPushButton::clicked, this, [this] { StackTheory->setCurrentIndex(0); });

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("本班成绩分布"), page));
    row->addWidget(ComboBoxComponent);
    row->addStretch();
    row->addWidget(ButtonBack);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LabelOverview);
    layout->addWidget(StringGridOverview, 1);
    layout->addLayout(row);
    layout->addWidget(ChartScores);
    return page;
}

QWidget* Formanalyze::buildSheetTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetExcel"));
    EditGradeClass = new QLineEdit(page);
    EditGradeClass->setObjectName(QStringLiteral("EditGradeClass"));
    EditGradeClass->setReadOnly(true);
    Button1 = new QPushButton(QStringLiteral("选择"), page);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    ComboBoxExcel = new QComboBox(page);
    ComboBoxExcel->setObjectName(QStringLiteral("ComboBoxExcel"));
    ComboBoxExcel->setEditable(true);
    ComboBoxExcel->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxExcel->setMinimumWidth(220);
    DBNavigator2 = new Navigator("DBNavigator2", page);
    Qexcelname = textBox("Qexcelname", page);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("级班"), page));
    top->addWidget(EditGradeClass);
    top->addWidget(Button1);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("试卷"), page));
    top->addWidget(ComboBoxExcel);
    top->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(DBNavigator2, 0, Qt::AlignLeft);
    layout->addWidget(Qexcelname, 1);

    connect(Button1, &QPushButton::clicked, this, &Formanalyze::Button1Click);
    connect(ComboBoxExcel, &QComboBox::currentTextChanged, this, &Formanalyze::ComboBoxExcelChange);
    connect(DBNavigator2->First, &QPushButton::clicked, this, [this] { goToTask(0); });
    connect(DBNavigator2->Prior, &QPushButton::clicked, this,
            [this] { goToTask(m_currentTask - 1); });
    connect(DBNavigator2->Next, &QPushButton::clicked, this,
            [this] { goToTask(m_currentTask + 1); });
    connect(DBNavigator2->Last, &QPushButton::clicked, this,
            [this] { goToTask(int(m_tasks.size()) - 1); });
    return page;
}

void Formanalyze::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Formanalyze::FormShow()
{
    // The set's name and its tasks stay as they were; only the names offered are read again.
    const QString text = ComboBoxExcel->currentText();
    const QSignalBlocker quiet(ComboBoxExcel);
    ComboBoxExcel->clear();
    gui::guarded(this, [this] { ComboBoxExcel->addItems(analysis::sheetSets()); });
    ComboBoxExcel->setCurrentIndex(ComboBoxExcel->findText(text, Qt::MatchExactly));
    ComboBoxExcel->setEditText(text);
}

bool Formanalyze::eventFilter(QObject* watched, QEvent* event)
{
    const bool onText = watched == MemoTitle->viewport() || watched == MemoAnswer->viewport();
    if (event->type() == QEvent::MouseButtonDblClick && onText) {
        showDetail(watched == MemoTitle->viewport());
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onPicture = watched == ImagePic || watched == ScrollBoxPic->viewport();
        if ((onText && mouse->button() == Qt::RightButton) || onPicture) {
            togglePicture();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Formanalyze::showDetail(bool detail)
{
    MemoAnswer->setVisible(detail);
    MemoTitle->setVisible(!detail);
}

void Formanalyze::togglePicture()
{
    ScrollBoxPic->setVisible(!ScrollBoxPic->isVisible());
    if (ScrollBoxPic->isVisible())
        ScrollBoxPic->raise();
}

void Formanalyze::ButtonImgClick()
{
    togglePicture();
}

void Formanalyze::chooseClass()
{
    if (!formChooseStudents)
        return;
    formChooseStudents->exec();
    if (!formChooseStudents->ChosenGrade.isEmpty()) {
        m_grade = formChooseStudents->ChosenGrade;
        m_class = formChooseStudents->ChosenClass;
    } else {
        m_grade.clear();
        m_class.clear();
    }
}

void Formanalyze::BitBtnAddstudentsClick()
{
    chooseClass();
}

void Formanalyze::Button1Click()
{
    chooseClass();
    EditGradeClass->setText(m_grade + m_class);
}

void Formanalyze::BitBtnAddQuestionClick()
{
    if (!formChooseQuestion)
        return;
    formChooseQuestion->exec();
    m_set = formChooseQuestion->ChosenLilun;
    setWindowTitle(!m_set.isEmpty() && !m_grade.isEmpty()
                       ? m_grade + m_class + u' ' + m_set + QStringLiteral("  试题分析")
                       : QStringLiteral("考试分析"));
    QList<analysis::Question> read;
    if (!gui::guarded(this, [&] { read = analysis::questionsOfSet(m_set); }))
        return;
    m_questions = read;
    goToQuestion(0);
}

void Formanalyze::goToQuestion(int index)
{
    const int count = int(m_questions.size());
    m_current = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    DBNavigator1->setPlace(m_current, count);
    StackTheory->setCurrentIndex(0);
    analyseQuestion();
}

void Formanalyze::analyseQuestion()
{
    if (m_grade.isEmpty())
        return;
    if (m_current < 0) {
        MemoTitle->clear();
        MemoAnswer->clear();
        return;
    }
    const analysis::Question& q = m_questions.at(m_current);
    MemoTitle->setPlainText(analysis::questionText(q));
    GroupBoxOptions->setVisible(!analysis::isFillIn(q));
    PanelTF->setVisible(analysis::isTrueFalse(q));
    if (PanelTF->isVisible())
        PanelTF->raise();
    MemoAnswer->clear();
    QList<analysis::Answer> answers;
    if (!gui::guarded(this, [&] { answers = analysis::classAnswers(q.qid, m_grade, m_class); }))
        return;
    if (answers.isEmpty()) {
        Dialogs::refuse(this, QStringLiteral("无考试记录"));
        return;
    }
    MemoAnswer->setPlainText(analysis::detailText(q, answers));
    showCounters(q, analysis::countAnswers(q, answers));
    showPicture(q.pic);
}

void Formanalyze::showCounters(const analysis::Question& q, const analysis::Counts& counts)
{
    EditRight->setText(QString::number(counts.right));
    EditWorse->setText(QString::number(counts.wrong()));
    Editzhengquelv->setText(analysis::rateText(counts));
    EditA->setText(QString::number(counts.a));
    EditB->setText(QString::number(counts.b));
    EditC->setText(QString::number(counts.c));
    EditD->setText(QString::number(counts.d));
    EditNull->setText(QString::number(counts.none));
    ChartOptions->setBars(analysis::optionBars(q, counts));
}

void Formanalyze::showPicture(const QByteArray& pic)
{
    ImagePic->clear();
    ImagePic->resize(0, 0);
    if (pic.isEmpty())
        return;
    const core::picture::Decoded decoded = core::picture::decodeJpeg(pic);
    if (!decoded.ok()) {
        Dialogs::notice(this, QStringLiteral("图像读取错误"));
        return;
    }
    ImagePic->setPixmap(QPixmap::fromImage(decoded.image));
    ImagePic->adjustSize();
}

void Formanalyze::ButtonOverviewClick()
{
    if (m_grade.isEmpty()) {
        Dialogs::refuse(this, QStringLiteral("请先选择学生（班级）。"));
        return;
    }
    if (m_questions.isEmpty()) {
        Dialogs::refuse(this, QStringLiteral("请先选择有题目的理论试题。"));
        return;
    }
    readOverview();
}

void Formanalyze::readOverview()
{
    analysis::Overview o;
    if (!gui::guarded(this, [&] {
            o = analysis::classOverview(m_questions, m_set, m_grade, m_class);
            m_classScores = analysis::classScores(m_grade, m_class);
        }))
        return;
    StringGridOverview->setSortingEnabled(false);
    StringGridOverview->clearContents();
    StringGridOverview->setRowCount(int(o.questions.size()));
    const QColor marked(255, 221, 221);
    for (int r = 0; r < o.questions.size(); ++r) {
        const analysis::QuestionSummary& s = o.questions.at(r);
        const std::optional<int> rate = analysis::ratePercent(s.counts.right, s.counts.total);
        QList<QTableWidgetItem*> items{
            new NumberItem(QString::number(r + 1), r + 1),
            new QTableWidgetItem(typeName(s.question)),
            new QTableWidgetItem(s.question.title.section(u'\n', 0, 0).left(60)),
            new NumberItem(QStringLiteral("%1/%2").arg(s.counts.right).arg(s.counts.total),
                           s.counts.right),
            new NumberItem(rate ? QStringLiteral("%1%").arg(*rate) : QString(), rate.value_or(-1)),
            new NumberItem(analysis::discriminationText(s.discrimination),
                           s.discrimination.value_or(-2)),
            new QTableWidgetItem(analysis::attentionText(s))};
        items.first()->setData(kQuestionIndexRole, r);
        items.at(ColTitle)->setToolTip(s.question.title);
        for (int c = 0; c < items.size(); ++c) {
            if (analysis::needsAttention(s))
                items.at(c)->setBackground(marked);
            if (c != ColTitle)
                items.at(c)->setTextAlignment(Qt::AlignCenter);
            StringGridOverview->setItem(r, c, items.at(c));
        }
    }
    StringGridOverview->setSortingEnabled(true);
    StringGridOverview->sortByColumn(ColNumber, Qt::AscendingOrder);
    QString text = QStringLiteral("%1%2  %3：共 %4 题，%5 名学生作答。")
                       .arg(m_grade, m_class, m_set)
                       .arg(o.questions.size())
                       .arg(o.students);
    text += o.students >= 2
                ? QStringLiteral("区分度 = 理论得分前 %1 名的正确率 − 后 %1 名的正确率。")
                      .arg(o.groupSize)
                : QStringLiteral("作答的学生少于 2 名，不能计算区分度。");
    text +=
        QStringLiteral("正确率低于 %1% 或区分度为负的题目以红色标出。").arg(analysis::kHardRate);
    LabelOverview->setText(text);
    showHistogram();
    StackTheory->setCurrentIndex(1);
}

void Formanalyze::showHistogram()
{
    const int c = ComboBoxComponent->currentIndex();
    if (c < 0 || c >= m_classScores.size())
        return;
    const analysis::Histogram h = analysis::histogram(m_classScores.at(c));
    ChartScores->setHistogram(h, QStringLiteral("%1%2 %3成绩分布（%4 个成绩）")
                                     .arg(m_grade, m_class, ComboBoxComponent->currentText())
                                     .arg(h.scores));
}

void Formanalyze::OverviewDblClick(int row)
{
    const QTableWidgetItem* item = StringGridOverview->item(row, ColNumber);
    if (item)
        goToQuestion(item->data(kQuestionIndexRole).toInt());
}

void Formanalyze::ComboBoxExcelChange(const QString& text)
{
    QList<analysis::SheetTask> tasks;
    if (!gui::guarded(this, [&] { tasks = analysis::sheetTasks(text); }))
        return;
    m_tasks = tasks;
    goToTask(0);
}

void Formanalyze::goToTask(int index)
{
    const int count = int(m_tasks.size());
    m_currentTask = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    DBNavigator2->setPlace(m_currentTask, count);
    Qexcelname->clear();
    if (m_currentTask < 0) {
        const QString set = ComboBoxExcel->currentText();
        if (!set.isEmpty())
            Qexcelname->setPlainText(QStringLiteral("试卷“%1”没有题目。").arg(set));
        return;
    }
    const analysis::SheetTask& task = m_tasks.at(m_currentTask);
    analysis::TaskResults results;
    if (!gui::guarded(this, [&] { results = analysis::taskResults(task.qid, m_grade, m_class); }))
        return;
    Qexcelname->setPlainText(analysis::taskText(task, results));
}
