// SPDX-License-Identifier: GPL-3.0-or-later
#include "formchoosequestion.h"

#include "admin/banks.h"
#include "admin/examconfig.h"
#include "core/text.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace console {

using namespace admin;
using core::s;
using gui::Dialogs;

// Edits the exam settings held in one classroom row. Each showing refills the lists from the
// question banks and then sets the controls from the row; the "完 成" button gathers the controls
// into an ExamConfig, checks it, stores it and publishes the choice in ChosenLilun and ChosenExam.
// The classroom key is kept as a pointer and read at each load and store, so the string it points
// to must outlive the dialog. Closing the window any other way stores nothing.
FormChooseQuestion::FormChooseQuestion(const QString* classroomKey, QWidget* parent)
    : QDialog(parent), m_classroomKey(classroomKey)
{
    setObjectName(QStringLiteral("FormChooseQuestion"));
    setWindowTitle(s("题目设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(gui::songFont(16));

    // The order matters: layOut places the controls through the member pointers that makeControls
    // sets.
    makeControls();
    layOut();
}

// The controls, named as the tests and the guide's caption map know them.
void FormChooseQuestion::makeControls()
{
    using gui::named;
    EditNowExam = named<QLineEdit>("EditNowExam", this);
    auto check = [&](const char* name, const QString& caption) {
        return named<QCheckBox>(name, caption, this);
    };
    Englist = check("Englist", s("英文打字"));
    Chinese = check("Chinese", s("中文打字"));
    Lilun = check("Lilun", s("理论试卷"));
    Windows = check("Windows", s("Windows"));
    Excel = check("Excel", s("EXCEL试"));

    PanelExcel = named<QFrame>("PanelExcel", this);
    PanelExcel->setFrameShape(QFrame::NoFrame);

    auto list = [&](const char* name, QWidget* parentWidget) {
        auto* c = named<QComboBox>(name, parentWidget);
        // Editable for two reasons: a combo box has a lineEdit() only then, and setEditText can
        // show a text without selecting an item. NoInsert keeps such a text out of the list.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(220);
        // Only picking an item changes the text: typing and pasting go nowhere.
        c->lineEdit()->installEventFilter(this);
        // Read-only stops the user's edits, not the program's: FormShow still sets the text
        // through setEditText.
        c->lineEdit()->setReadOnly(true);
        c->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
        return c;
    };
    ComboBoxEnglist = list("ComboBoxEnglist", this);
    ComboBoxChineseText = list("ComboBoxChineseText", this);
    ComboBoxLilun = list("ComboBoxLilun", this);
    ComboBoxWindows = list("ComboBoxWindows", this);
    ComboBoxExcel = list("ComboBoxExcel", PanelExcel);

    auto timeEdit = [&](const char* name, QWidget* parentWidget) {
        auto* e = named<QLineEdit>(name, parentWidget);
        e->setFixedWidth(60);
        e->installEventFilter(this);
        // The key filter sees typed keys only; this one sees every change of the text.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(timeEditPattern()), e));
        // This list is how eventFilter tells a time edit from the line edit of a combo box; a time
        // edit left out of it would accept no typed characters.
        m_timeEdits.append(e);
        return e;
    };
    EditEtime = timeEdit("EditEtime", this);
    EditCtime = timeEdit("EditCtime", this);
    EditlilunTime = timeEdit("EditlilunTime", this);
    EditWinTime = timeEdit("EditWinTime", this);
    EditExcelTime = timeEdit("EditExcelTime", PanelExcel);

    // Despite its name this button carries the caption "完 成" and stores the settings; it is not a
    // way to cancel.
    ButtonCancel = gui::dialogButton("ButtonCancel", s("完 成"), this);
    connect(ButtonCancel, &QPushButton::clicked, this, &FormChooseQuestion::ButtonCancelClick);
}

void FormChooseQuestion::layOut()
{
    auto* hint = new QLabel(s("(这次考试的名称，建议考完全部班级改一次，以免覆盖成绩)"), this);
    hint->setWordWrap(true);
    // Wide enough for two lines: the layout gives the row the height of two, whatever the face.
    hint->setMinimumWidth(hint->fontMetrics().horizontalAdvance(hint->text()) / 2 +
                          2 * hint->fontMetrics().horizontalAdvance(u'宽'));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(s("考试名称"), this), 0, 0);
    grid->addWidget(EditNowExam, 0, 1);
    grid->addWidget(hint, 0, 2, 1, 2);
    auto* excelRow = new QHBoxLayout(PanelExcel);
    excelRow->setContentsMargins(0, 0, 0, 0);
    excelRow->addWidget(ComboBoxExcel, 1);
    excelRow->addWidget(EditExcelTime);
    auto* excelMinutes = new QLabel(s("分钟"), PanelExcel);
    excelRow->addWidget(excelMinutes);
    // One entry for each exam component, in the order shown. timeShown is true for the two typing
    // tests only, so the other time edits exist but stay hidden.
    const struct
    {
        QCheckBox* box;
        QWidget* list;
        QLineEdit* time;
        bool timeShown;
    } rows[] = {{Englist, ComboBoxEnglist, EditEtime, true},
                {Chinese, ComboBoxChineseText, EditCtime, true},
                {Lilun, ComboBoxLilun, EditlilunTime, false},
                {Windows, ComboBoxWindows, EditWinTime, false},
                {Excel, PanelExcel, EditExcelTime, false}};
    // Row 0 holds the exam name, so the five components take rows 1 to 5.
    int r = 1;
    for (const auto& row : rows) {
        grid->addWidget(row.box, r, 0);
        // The Excel list and its time edit already sit in PanelExcel's own layout, so the panel
        // goes in as one piece across columns 1 to 3, and its minutes label is hidden here.
        if (row.list == PanelExcel) {
            grid->addWidget(PanelExcel, r, 1, 1, 3);
            excelMinutes->setVisible(false);
        } else {
            grid->addWidget(row.list, r, 1);
            grid->addWidget(row.time, r, 2);
            auto* minutes = new QLabel(s("分钟"), this);
            grid->addWidget(minutes, r, 3);
            minutes->setVisible(row.timeShown);
        }
        row.time->setVisible(row.timeShown);
        ++r;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ButtonCancel);
    layout->addLayout(bottom);
}

// Loading at each showing means the opener has no load call to make, and a reopened window shows
// the stored row rather than edits that were abandoned.
void FormChooseQuestion::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Returning true swallows the key and false lets the control have it, which is why the answers of
// the two KeyPress helpers are negated. Events other than key presses go to the base class.
bool FormChooseQuestion::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Keys that type nothing (arrows, Delete, Tab) are not characters and pass.
    if (text.isEmpty() || text.at(0) == QChar(0x7f))
        return false;
    // Only the first character of the key's text is judged. Backspace has a text of its own, so it
    // is tested here too, unlike the arrows.
    const QChar key = text.at(0);
    if (m_timeEdits.contains(watched))
        return !EditEtimeKeyPress(key);
    return !ComboBoxEnglistKeyPress(key);
}

bool FormChooseQuestion::EditEtimeKeyPress(QChar key) const
{
    return timeKeyPasses(key);
}

// Refuses every character, so the text of a list changes only by picking an item or from code.
bool FormChooseQuestion::ComboBoxEnglistKeyPress(QChar) const
{
    return false;
}

// Clearing first keeps a second showing from doubling the items. Adding to an empty combo box
// makes its first item current, so until FormShow sets the edit text the list seems to have that
// item chosen.
void FormChooseQuestion::fillList(QComboBox* list, const QStringList& names)
{
    list->clear();
    list->addItems(names);
}

// ChosenLilun is cleared outside the guarded block, so it is empty even when the reads fail. The
// first failing read ends the block, and the controls after it keep what they had.
void FormChooseQuestion::FormShow()
{
    ChosenLilun.clear();
    gui::guarded(this, [this] {
        fillList(ComboBoxEnglist, banks::textTitles(QStringLiteral("Englist")));
        fillList(ComboBoxChineseText, banks::textTitles(QStringLiteral("Chinese")));
        fillList(ComboBoxLilun, banks::setNames(banks::Bank::Theory));
        fillList(ComboBoxWindows, banks::setNames(banks::Bank::FileTasks));
        fillList(ComboBoxExcel, banks::setNames(banks::Bank::SheetTasks));

        // The lists are filled before the row is applied, because shownListText needs the items
        // and filling would overwrite the text.
        const core::Record row = classroomRow(*m_classroomKey);
        Englist->setChecked(flagTicked(row.text(QStringLiteral("Englist"))));
        Chinese->setChecked(flagTicked(row.text(QStringLiteral("Chinese"))));
        Lilun->setChecked(flagTicked(row.text(QStringLiteral("LiLun"))));
        Windows->setChecked(flagTicked(row.text(QStringLiteral("Windows"))));
        Excel->setChecked(flagTicked(row.text(QStringLiteral("Excel"))));
        EditNowExam->setText(row.text(QStringLiteral("nowExam")));

        // Pairs each list with the column that holds its choice; the column names are spelt as the
        // row has them and do not follow the names of the controls.
        const QPair<QComboBox*, const char*> lists[] = {{ComboBoxEnglist, "nowEnglistText"},
                                                        {ComboBoxChineseText, "nowChineseText"},
                                                        {ComboBoxLilun, "nowLinLunQ"},
                                                        {ComboBoxWindows, "nowFileTask"},
                                                        {ComboBoxExcel, "nowSheetTask"}};
        for (const auto& [list, column] : lists) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items.append(list->itemText(i));
            // Sets the text, not the index: what shownListText makes of the items and the stored
            // value is shown as it is.
            list->setEditText(shownListText(items, row.text(QLatin1StringView(column))));
        }
        EditEtime->setText(row.text(QStringLiteral("EnglistTime")));
        EditCtime->setText(row.text(QStringLiteral("ChineseTime")));
        EditlilunTime->setText(row.text(QStringLiteral("LiLunTime")));
        EditWinTime->setText(row.text(QStringLiteral("WinTestTime")));
    });
}

// Publishes the choice only after the store has succeeded. A refusal or a failed store returns
// early, with the window still open, the edits intact and ChosenLilun still empty from FormShow.
void FormChooseQuestion::ButtonCancelClick()
{
    ExamConfig config;
    config.englist = Englist->isChecked();
    config.chinese = Chinese->isChecked();
    config.lilun = Lilun->isChecked();
    config.windows = Windows->isChecked();
    config.excel = Excel->isChecked();
    config.nowExam = EditNowExam->text();
    config.nowEnglistText = ComboBoxEnglist->currentText();
    config.englistTime = EditEtime->text();
    config.nowChineseText = ComboBoxChineseText->currentText();
    config.chineseTime = EditCtime->text();
    config.nowLinLunQ = ComboBoxLilun->currentText();
    config.nowFileTask = ComboBoxWindows->currentText();
    config.nowSheetTask = ComboBoxExcel->currentText();
    // A time shown from the row as it was stored never passed the edits' validator.
    if (const QString why = typingTimesRefusal(config); !why.isEmpty()) {
        Dialogs::refuse(this, why);
        return;
    }
    if (!gui::guarded(this, [&] { storeExamConfig(*m_classroomKey, config); }))
        return;
    // An unticked theory part gives the opener an empty set name even though the list's text was
    // stored. With set "A" shown and Lilun unticked, the row gets "A" and ChosenLilun is "".
    ChosenLilun = config.lilun ? config.nowLinLunQ : QString();
    ChosenExam = config.nowExam;
    accept();
}

} // namespace console
