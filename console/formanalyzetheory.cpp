// SPDX-License-Identifier: GPL-3.0-or-later
#include "formanalyzetheory.h"

#include "core/picture.h"
#include "formanalyzecharts.h"
#include "formanalyzeparts.h"
#include "gui/dialogs.h"
#include "gui/guard.h"
#include "gui/named.h"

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
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace console {

namespace analysis = admin::analysis;
using gui::Dialogs;

namespace {

QLineEdit* valueBox(const char* name, QWidget* parent)
{
    auto* e = gui::named<QLineEdit>(name, parent);
    e->setReadOnly(true);
    e->setFixedWidth(80);
    return e;
}

// Maps the stored type code, with surrounding spaces ignored, to its caption. An unknown code is
// returned as it is, so it stays visible in the overview.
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
    // Comparing text would put "10%" before "9%"; the keys 10 and 9 order them properly. Cells in
    // such a column should all carry a key, since a missing one converts to 0.
    bool operator<(const QTableWidgetItem& other) const override
    {
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

// A role of its own, because Qt::UserRole already holds the sort key of a NumberItem.
constexpr int kQuestionIndexRole = Qt::UserRole + 1;

} // namespace

TheoryAnalysisPage::TheoryAnalysisPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetTheory"));
    DBNavigator1 = new Navigator("DBNavigator1", this);
    auto button = [this](const char* name, const QString& caption) {
        return gui::dialogButton(name, caption, this);
    };
    BitBtnAddstudents = button("BitBtnAddstudents", QStringLiteral("选择学生"));
    BitBtnAddQuestion = button("BitBtnAddQuestion", QStringLiteral("选择试题"));
    ButtonImg = button("ButtonImg", QStringLiteral("图"));
    ButtonOverview = button("ButtonOverview", QStringLiteral("全卷概览"));
    ButtonImg->setFixedWidth(40);

    StackTheory = new QStackedWidget(this);
    StackTheory->setObjectName(QStringLiteral("StackTheory"));
    // The order matters: setCurrentIndex calls elsewhere use 0 for the question page and 1 for the
    // overview.
    StackTheory->addWidget(buildQuestionPage());
    StackTheory->addWidget(buildOverviewPage());

    auto* bar = new QHBoxLayout;
    bar->addWidget(DBNavigator1);
    bar->addSpacing(12);
    for (QPushButton* b : {BitBtnAddstudents, BitBtnAddQuestion, ButtonImg, ButtonOverview})
        bar->addWidget(b);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(StackTheory, 1);

    // As the position may run past either end here, goToQuestion relies on the navigator to clamp
    // it.
    connect(DBNavigator1->First, &QPushButton::clicked, this, [this] { goToQuestion(0); });
    connect(DBNavigator1->Prior, &QPushButton::clicked, this,
            [this] { goToQuestion(m_current - 1); });
    connect(DBNavigator1->Next, &QPushButton::clicked, this,
            [this] { goToQuestion(m_current + 1); });
    connect(DBNavigator1->Last, &QPushButton::clicked, this,
            [this] { goToQuestion(int(m_questions.size()) - 1); });
    // The page does not open these windows itself. It passes the clicks on as signals, and the
    // dialog answers by calling setClass or analyseSet.
    connect(BitBtnAddstudents, &QPushButton::clicked, this, &TheoryAnalysisPage::classWanted);
    connect(BitBtnAddQuestion, &QPushButton::clicked, this, &TheoryAnalysisPage::setWanted);
    connect(ButtonImg, &QPushButton::clicked, this, &TheoryAnalysisPage::ButtonImgClick);
    connect(ButtonOverview, &QPushButton::clicked, this, &TheoryAnalysisPage::ButtonOverviewClick);
}

QWidget* TheoryAnalysisPage::buildQuestionPage()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildQuestionView(page), 1);
    layout->addWidget(buildCounters(page));
    return page;
}

// The question text, the detail box and the picture, sharing one place.
QWidget* TheoryAnalysisPage::buildQuestionView(QWidget* page)
{
    auto* left = new QWidget(page);
    auto* stack = new QGridLayout(left);
    stack->setContentsMargins(0, 0, 0, 0);
    MemoTitle = textBox("MemoTitle", left);
    MemoAnswer = textBox("MemoAnswer", left);
    MemoAnswer->hide();
    ScrollBoxPic = gui::named<QScrollArea>("ScrollBoxPic", left);
    ImagePic = gui::named<QLabel>("ImagePic");
    // The scroll area takes ownership of the label, which was created without a parent.
    ScrollBoxPic->setWidget(ImagePic);
    // The label keeps the size given to it in showPicture, so a picture larger than the area can
    // be scrolled instead of being squeezed to fit.
    ScrollBoxPic->setWidgetResizable(false);
    ScrollBoxPic->hide();
    // All three go into the same grid cell, so which one is seen depends on visibility and
    // stacking order, not on the layout.
    for (QWidget* w : {static_cast<QWidget*>(MemoTitle), static_cast<QWidget*>(MemoAnswer),
                       static_cast<QWidget*>(ScrollBoxPic)})
        stack->addWidget(w, 0, 0);
    // Mouse events over a scrolling widget arrive at its viewport, so the filter has to sit there.
    // It is installed only once all these widgets exist, because eventFilter dereferences them for
    // every event it receives.
    for (QWidget* w : {MemoTitle->viewport(), MemoAnswer->viewport(), ScrollBoxPic->viewport(),
                       static_cast<QWidget*>(ImagePic)})
        w->installEventFilter(this);
    // The right button toggles the picture in these boxes, so their own context menu must not
    // open.
    MemoTitle->setContextMenuPolicy(Qt::NoContextMenu);
    MemoAnswer->setContextMenuPolicy(Qt::NoContextMenu);
    return left;
}

// The counts of right and wrong, the options' counts and chart, and the close button.
QWidget* TheoryAnalysisPage::buildCounters(QWidget* page)
{
    auto* right = new QWidget(page);
    right->setFixedWidth(250);
    EditRight = valueBox("EditRight", right);
    EditWorse = valueBox("EditWorse", right);
    Editzhengquelv = valueBox("Editzhengquelv", right);
    auto* counters = new QFormLayout;
    counters->addRow(QStringLiteral("正确次数"), EditRight);
    counters->addRow(QStringLiteral("错误次数"), EditWorse);
    counters->addRow(QStringLiteral("正确率"), Editzhengquelv);

    GroupBoxOptions = gui::named<QGroupBox>("GroupBoxOptions", right);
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
    PanelTF = gui::named<QFrame>("PanelTF", GroupBoxOptions);
    // Without a filled background the labels of A and B underneath would show through.
    PanelTF->setAutoFillBackground(true);
    auto* tf = new QVBoxLayout(PanelTF);
    tf->setContentsMargins(0, 0, 0, 0);
    tf->addWidget(new QLabel(QStringLiteral("选T人数"), PanelTF));
    tf->addWidget(new QLabel(QStringLiteral("选F人数"), PanelTF));
    // Spans rows 0 and 1 of the caption column, exactly the place of the first two captions; the
    // value boxes in column 1 stay uncovered.
    options->addWidget(PanelTF, 0, 0, 2, 1);
    PanelTF->hide();
    ChartOptions = new OptionChart(GroupBoxOptions);
    // Row 5 is the first free one after the five rows of counts, 0 to 4.
    options->addWidget(ChartOptions, 5, 0, 1, 2);

    ButtonClose = gui::dialogButton("ButtonClose", QStringLiteral("关 闭"), right);

    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(counters);
    column->addWidget(GroupBoxOptions);
    column->addStretch();
    column->addWidget(ButtonClose, 0, Qt::AlignRight);
    return right;
}

QWidget* TheoryAnalysisPage::buildOverviewPage()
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
    // The signal gives the row as currently sorted on screen; OverviewDblClick turns it into a
    // question index.
    connect(StringGridOverview, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OverviewDblClick(row); });

    ComboBoxComponent = new QComboBox(page);
    ComboBoxComponent->setObjectName(QStringLiteral("ComboBoxComponent"));
    ComboBoxComponent->addItems(analysis::componentNames());
    // Selected before the connection below is made, so showHistogram is not called while
    // ChartScores has yet to be created.
    ComboBoxComponent->setCurrentIndex(2);
    connect(ComboBoxComponent, &QComboBox::currentIndexChanged, this, [this] { showHistogram(); });
    ChartScores = new HistogramChart(page);
    ButtonBack = new QPushButton(QStringLiteral("逐题分析"), page);
    ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
    ButtonBack->setAutoDefault(false);
    // Returns to the question page as it was left, without reading anything again.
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

// A double click on the question text swaps in the detail box, and one on the detail box swaps
// back. A right press on either text, or a press of any button on the picture, toggles the
// picture. Returning true keeps the handled event from the widget.
bool TheoryAnalysisPage::eventFilter(QObject* watched, QEvent* event)
{
    const bool onText = watched == MemoTitle->viewport() || watched == MemoAnswer->viewport();
    if (event->type() == QEvent::MouseButtonDblClick && onText) {
        showDetail(watched == MemoTitle->viewport());
        return true;
    }
    // A left press on the text is not handled here and goes on to the box, so selecting text still
    // works.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onPicture = watched == ImagePic || watched == ScrollBoxPic->viewport();
        if ((onText && mouse->button() == Qt::RightButton) || onPicture) {
            togglePicture();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Exactly one of the two boxes is left visible, whichever was shown before.
void TheoryAnalysisPage::showDetail(bool detail)
{
    MemoAnswer->setVisible(detail);
    MemoTitle->setVisible(!detail);
}

void TheoryAnalysisPage::togglePicture()
{
    ScrollBoxPic->setVisible(!ScrollBoxPic->isVisible());
    // The picture shares its grid cell with the text boxes, so it is brought to the front to cover
    // them.
    if (ScrollBoxPic->isVisible())
        ScrollBoxPic->raise();
}

void TheoryAnalysisPage::ButtonImgClick()
{
    togglePicture();
}

// Does not analyse anything again; the new class takes effect at the next move to a question,
// choice of a set or reading of the overview.
void TheoryAnalysisPage::setClass(const QString& grade, const QString& cls)
{
    m_grade = grade;
    m_class = cls;
}

void TheoryAnalysisPage::analyseSet(const QString& set)
{
    m_set = set;
    // Read into a local list, so a failed read keeps the earlier questions and the current
    // position.
    QList<analysis::Question> read;
    if (!gui::guarded(this, [&] { read = analysis::questionsOfSet(m_set); }))
        return;
    m_questions = read;
    goToQuestion(0);
}

// Every way to a question ends here: the navigator, a new set and a double click in the overview.
// The question page is brought forward first, since analyseQuestion tests isVisible(), which is
// true only if the parent widgets are shown as well.
void TheoryAnalysisPage::goToQuestion(int index)
{
    m_current = DBNavigator1->moveTo(index, int(m_questions.size()));
    StackTheory->setCurrentIndex(0);
    analyseQuestion();
}

void TheoryAnalysisPage::analyseQuestion()
{
    // Without a class nothing is filled in, not even the question text, although the navigator has
    // already moved.
    if (m_grade.isEmpty())
        return;
    // The set has no questions, so m_current is -1 and must not be used as an index below.
    if (m_current < 0) {
        MemoTitle->clear();
        MemoAnswer->clear();
        return;
    }
    const analysis::Question& q = m_questions.at(m_current);
    MemoTitle->setPlainText(analysis::questionText(q));
    // A fill-in question has no options to count, so the whole group with its chart is hidden.
    GroupBoxOptions->setVisible(!analysis::isFillIn(q));
    PanelTF->setVisible(analysis::isTrueFalse(q));
    if (PanelTF->isVisible())
        PanelTF->raise();
    // Cleared before the read, so neither a failed read nor a class without answers leaves the
    // previous question's details in the box.
    MemoAnswer->clear();
    QList<analysis::Answer> answers;
    if (!gui::guarded(this, [&] { answers = analysis::classAnswers(q.qid, m_grade, m_class); }))
        return;
    if (answers.isEmpty()) {
        Dialogs::refuse(this, QStringLiteral("无考试记录"));
        return;
    }
    MemoAnswer->setPlainText(analysis::detailText(q, answers));
    // The detail text and the counters come from the same list of answers, so they describe the
    // same reading of the class.
    showCounters(q, analysis::countAnswers(q, answers));
    showPicture(q.pic);
}

void TheoryAnalysisPage::showCounters(const analysis::Question& q, const analysis::Counts& counts)
{
    EditRight->setText(QString::number(counts.right));
    EditWorse->setText(QString::number(counts.wrong()));
    Editzhengquelv->setText(analysis::rateText(counts));
    EditA->setText(QString::number(counts.a));
    EditB->setText(QString::number(counts.b));
    EditC->setText(QString::number(counts.c));
    EditD->setText(QString::number(counts.d));
    EditNull->setText(QString::number(counts.none));
    // Takes the same counts as the boxes above, so the chart and the numbers agree.
    ChartOptions->setBars(analysis::optionBars(q, counts));
}

void TheoryAnalysisPage::showPicture(const QByteArray& pic)
{
    // The old picture goes first, so a question with no picture, or one that cannot be decoded,
    // does not show the previous one. The size is reset too, as the scroll area does not resize
    // the label.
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
    // Grows the label to the size of the picture, from which the scroll area takes its scroll
    // range.
    ImagePic->adjustSize();
}

// Both checks come before any reading: readOverview needs a class and at least one question, and
// each refusal tells the user which choice is lacking.
void TheoryAnalysisPage::ButtonOverviewClick()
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

void TheoryAnalysisPage::readOverview()
{
    analysis::Overview o;
    // Both reads share one guard and happen before any widget is touched. If either fails, the
    // overview on screen stays whole instead of mixing old and new figures.
    if (!gui::guarded(this, [&] {
            o = analysis::classOverview(m_questions, m_set, m_grade, m_class);
            m_classScores = analysis::classScores(m_grade, m_class);
        }))
        return;
    // While sorting is on, setItem can move a row as soon as its cell in the sort column is set,
    // and the remaining cells would land in other rows.
    StringGridOverview->setSortingEnabled(false);
    StringGridOverview->clearContents();
    StringGridOverview->setRowCount(int(o.questions.size()));
    const QColor marked(255, 221, 221);
    for (int r = 0; r < o.questions.size(); ++r) {
        const analysis::QuestionSummary& s = o.questions.at(r);
        const std::optional<int> rate = analysis::ratePercent(s.counts.right, s.counts.total);
        // The cells must follow the order of the Col constants used for widths, tooltips and
        // sorting. A count such as "3/10" sorts by 3. A missing rate has the key -1, below 0%, and
        // a missing discrimination the key -2. The title is cut to its first line and 60
        // characters, with the full text in the tooltip.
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
        // Remembers the question's index, which stays with the row when the user sorts.
        // goToQuestion applies it to m_questions, so the overview has to list the questions in
        // that same order.
        items.first()->setData(kQuestionIndexRole, r);
        items.at(ColTitle)->setToolTip(s.question.title);
        for (int c = 0; c < items.size(); ++c) {
            if (analysis::needsAttention(s))
                items.at(c)->setBackground(marked);
            if (c != ColTitle)
                items.at(c)->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the cell and deletes it when it is replaced or cleared.
            StringGridOverview->setItem(r, c, items.at(c));
        }
    }
    StringGridOverview->setSortingEnabled(true);
    // Each reading starts in the order of the set, even if the user had sorted the previous
    // overview by another column.
    StringGridOverview->sortByColumn(ColNumber, Qt::AscendingOrder);
    QString text = QStringLiteral("%1%2  %3：共 %4 题，%5 名学生作答。")
                       .arg(m_grade, m_class, m_set)
                       .arg(o.questions.size())
                       .arg(o.students);
    // Comparing a top and a bottom group takes at least two students, so with fewer the text says
    // why the column has no figures. A single arg call fills both places of %1 with the group
    // size.
    text += o.students >= 2
                ? QStringLiteral("区分度 = 理论得分前 %1 名的正确率 − 后 %1 名的正确率。")
                      .arg(o.groupSize)
                : QStringLiteral("作答的学生少于 2 名，不能计算区分度。");
    text +=
        QStringLiteral("正确率低于 %1% 或区分度为负的题目以红色标出。").arg(analysis::kHardRate);
    LabelOverview->setText(text);
    showHistogram();
    // The page is switched last, once the table, text and chart are filled; a failed read returns
    // earlier and leaves the user where they were.
    StackTheory->setCurrentIndex(1);
}

// Draws from the scores kept by the last overview, so choosing another component reads nothing
// again.
void TheoryAnalysisPage::showHistogram()
{
    const int c = ComboBoxComponent->currentIndex();
    // The index is -1 when nothing is selected, and m_classScores is empty until an overview has
    // been read. The box's index is used directly on the scores, so the component names and the
    // score lists must be in the same order.
    if (c < 0 || c >= m_classScores.size())
        return;
    const analysis::Histogram h = analysis::histogram(m_classScores.at(c));
    ChartScores->setHistogram(h, QStringLiteral("%1%2 %3成绩分布（%4 个成绩）")
                                     .arg(m_grade, m_class, ComboBoxComponent->currentText())
                                     .arg(h.scores));
}

// After sorting, the top row may belong to question 7; its number cell still holds the index 6,
// which opens the right question. The lookup gives null for a row without that cell, and the click
// is then ignored.
void TheoryAnalysisPage::OverviewDblClick(int row)
{
    const QTableWidgetItem* item = StringGridOverview->item(row, ColNumber);
    if (item)
        goToQuestion(item->data(kQuestionIndexRole).toInt());
}

} // namespace console
