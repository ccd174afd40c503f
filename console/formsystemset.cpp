// SPDX-License-Identifier: GPL-3.0-or-later
#include "formsystemset.h"

#include "admin/examconfig.h"
#include "admin/othersettings.h"
#include "admin/taskbanks.h"
#include "admin/theorybank.h"
#include "core/network.h"
#include "core/platform.h"
#include "core/settings.h"
#include "formoutput.h"
#include "formsetarticle.h"
#include "gui/busywindow.h"
#include "gui/dialogs.h"
#include "gui/filedialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace console {

using admin::banks::Bank;
using admin::banks::ImportOutcome;
using gui::Dialogs;
namespace banks = admin::banks;
namespace other = admin::othersettings;

namespace {

const int kExportTab = 5;

QString englist()
{
    return QStringLiteral("Englist");
}
QString chinese()
{
    return QStringLiteral("Chinese");
}

void fillList(QTableWidget* list, const QStringList& names)
{
    list->setRowCount(int(names.size()));
    for (int r = 0; r < names.size(); ++r)
        list->setItem(r, 0, new QTableWidgetItem(names.at(r)));
    if (!names.isEmpty())
        list->setCurrentCell(0, 0);
}

QString currentName(const QTableWidget* list)
{
    const QTableWidgetItem* item =
        list->currentRow() < 0 ? nullptr : list->item(list->currentRow(), 0);
    return item ? item->text() : QString();
}

} // namespace

FormSystemSet::FormSystemSet(const ConsoleSession& session, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("FormSystemSet"));
    setWindowTitle(QStringLiteral("设 置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(gui::songFont(16));
    resize(560, 380);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    ButtonAddEnglistText = makeButton("ButtonAddEnglistText", QStringLiteral("Add"));
    Button1 = makeButton("Button1", QStringLiteral("del"));
    addBankTab("TabSheetEnglist", QStringLiteral("英文"), &DBGridEnglist, "DBGridEnglist",
               {ButtonAddEnglistText, Button1}, 0);
    ButtonAddChineseText = makeButton("ButtonAddChineseText", QStringLiteral("Add"));
    Button2 = makeButton("Button2", QStringLiteral("del"));
    addBankTab("TabSheetChinese", QStringLiteral("中文"), &DBGridChinese, "DBGridChinese",
               {ButtonAddChineseText, Button2}, 0);
    ButtonAddQuestion = makeButton("ButtonAddQuestion", QStringLiteral("从EXCEL导入"));
    ButtonDelLilun = makeButton("ButtonDelLilun", QStringLiteral("删除试题"));
    addBankTab("TabSheetLilun", QStringLiteral("理论"), &DBGridLilun, "DBGridLilun",
               {ButtonAddQuestion, ButtonDelLilun}, 226);
    Button9 = makeButton("Button9", QStringLiteral("导入windows"));
    Button8 = makeButton("Button8", QStringLiteral("删除Windows"));
    addBankTab("TabSheetWindows", QStringLiteral("Windows"), &DBGridWindows, "DBGridWindows",
               {Button9, Button8}, 226);
    Button10 = makeButton("Button10", QStringLiteral("导入excel试卷"));
    Button11 = makeButton("Button11", QStringLiteral("删除Excel试卷"));
    addBankTab("TabSheetExcel", QStringLiteral("Excel"), &DBGridExcel, "DBGridExcel",
               {Button10, Button11}, 226);
    BitBtnchengji = makeButton("BitBtnchengji", QStringLiteral("导出成绩"));
    addBankTab("TabSheetOutput", QStringLiteral("导出"), nullptr, nullptr, {BitBtnchengji}, 0);

    auto* other = new QWidget;
    other->setObjectName(QStringLiteral("TabSheetOther"));
    ComboBoxdisk = new QComboBox(other);
    ComboBoxdisk->setObjectName(QStringLiteral("ComboBoxdisk"));
    ComboBoxdisk->setEditable(true);
    ComboBoxdisk->setInsertPolicy(QComboBox::NoInsert);
    showAnswer = new QCheckBox(QStringLiteral("显示正确答案给学生核对"), other);
    showAnswer->setObjectName(QStringLiteral("showAnswer"));
    EditNetwork = new QLineEdit(other);
    EditNetwork->setObjectName(QStringLiteral("EditNetwork"));
    EditNetwork->setPlaceholderText(QStringLiteral("空为不限，例如 192.168.3.0/24"));
    EditNetwork->setToolTip(QStringLiteral("本机房学生机的网络，多个用逗号隔开；"
                                           "考试服务拒绝网络以外的计算机"));
    ButtonNetwork = makeButton("ButtonNetwork", QStringLiteral("保存"));
    Button12 = makeButton("Button12", QStringLiteral("清空考试记录"));
    auto* disk = new QHBoxLayout;
    disk->addWidget(new QLabel(QStringLiteral("学生操作考试盘"), other));
    disk->addWidget(ComboBoxdisk);
    disk->addStretch();
    auto* network = new QHBoxLayout;
    auto* networkLabel = new QLabel(QStringLiteral("机房网络"), other);
    networkLabel->setBuddy(EditNetwork);
    network->addWidget(networkLabel);
    network->addWidget(EditNetwork, 1);
    network->addWidget(ButtonNetwork);
    auto* otherLayout = new QVBoxLayout(other);
    otherLayout->addLayout(disk);
    otherLayout->addWidget(showAnswer);
    otherLayout->addLayout(network);
    otherLayout->addWidget(Button12, 0, Qt::AlignLeft);
    otherLayout->addStretch();
    PageControl1->addTab(other, QStringLiteral("其它设置"));
    PageControl1->setCurrentIndex(kExportTab);

    connect(ButtonAddEnglistText, &QPushButton::clicked, this,
            &FormSystemSet::ButtonAddEnglistTextClick);
    connect(ButtonAddChineseText, &QPushButton::clicked, this,
            &FormSystemSet::ButtonAddChineseTextClick);
    connect(Button1, &QPushButton::clicked, this, &FormSystemSet::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &FormSystemSet::Button2Click);
    connect(ButtonAddQuestion, &QPushButton::clicked, this, &FormSystemSet::ButtonAddQuestionClick);
    connect(ButtonDelLilun, &QPushButton::clicked, this, &FormSystemSet::ButtonDelLilunClick);
    connect(Button9, &QPushButton::clicked, this, &FormSystemSet::Button9Click);
    connect(Button8, &QPushButton::clicked, this, &FormSystemSet::Button8Click);
    connect(Button10, &QPushButton::clicked, this, &FormSystemSet::Button10Click);
    connect(Button11, &QPushButton::clicked, this, &FormSystemSet::Button11Click);
    connect(BitBtnchengji, &QPushButton::clicked, this, &FormSystemSet::BitBtnchengjiClick);
    connect(ComboBoxdisk, &QComboBox::currentTextChanged, this, &FormSystemSet::ComboBoxdiskChange);
    connect(showAnswer, &QCheckBox::clicked, this, &FormSystemSet::showAnswerClick);
    connect(ButtonNetwork, &QPushButton::clicked, this, &FormSystemSet::ButtonNetworkClick);
    connect(EditNetwork, &QLineEdit::returnPressed, this, &FormSystemSet::ButtonNetworkClick);
    connect(Button12, &QPushButton::clicked, this, &FormSystemSet::Button12Click);
}

QPushButton* FormSystemSet::makeButton(const char* name, const QString& caption)
{
    return gui::dialogButton(name, caption, this);
}

QWidget* FormSystemSet::addBankTab(const char* name, const QString& caption, QTableWidget** list,
                                   const char* listName, const QList<QPushButton*>& buttons,
                                   int listWidth)
{
    auto* page = gui::named<QWidget>(name);
    auto* row = new QHBoxLayout(page);
    if (list) {
        auto* l = new QTableWidget(0, 1, page);
        l->setObjectName(QLatin1StringView(listName));
        l->setHorizontalHeaderLabels({QStringLiteral("试题")});
        l->verticalHeader()->hide();
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        if (listWidth > 0) {
            l->setColumnWidth(0, listWidth);
            l->setFixedWidth(listWidth + 2 * l->frameWidth() + 20);
        } else {
            l->horizontalHeader()->setStretchLastSection(true);
        }
        row->addWidget(l, listWidth > 0 ? 0 : 1);
        *list = l;
    }
    auto* column = new QVBoxLayout;
    for (QPushButton* b : buttons) {
        b->setParent(page);
        column->addWidget(b);
    }
    column->addStretch();
    auto* close = makeButton("Buttonclo", QStringLiteral("Close"));
    close->setParent(page);
    close->setObjectName(QStringLiteral("Buttonclo%1").arg(Buttonclo.size() + 1));
    connect(close, &QPushButton::clicked, this, &FormSystemSet::ButtoncloClick);
    Buttonclo.append(close);
    column->addWidget(close);
    row->addLayout(column);
    if (!list || listWidth > 0)
        row->addStretch();
    PageControl1->addTab(page, caption);
    return page;
}

void FormSystemSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void FormSystemSet::FormShow()
{
    readSets(Bank::Theory);
    readTexts();
    readSets(Bank::FileTasks);
    readSets(Bank::SheetTasks);
    readOtherSettings();
}

void FormSystemSet::readTexts()
{
    DBGridEnglist->setRowCount(0);
    DBGridChinese->setRowCount(0);
    gui::guarded(this, [this] {
        fillList(DBGridEnglist, banks::textTitles(englist()));
        fillList(DBGridChinese, banks::textTitles(chinese()));
    });
}

void FormSystemSet::readSets(Bank bank)
{
    QTableWidget* list = bank == Bank::Theory      ? DBGridLilun
                         : bank == Bank::FileTasks ? DBGridWindows
                                                   : DBGridExcel;
    list->setRowCount(0);
    gui::guarded(this, [&] { fillList(list, banks::setNames(bank)); });
}

void FormSystemSet::readOtherSettings()
{
    const QSignalBlocker quiet(ComboBoxdisk);
    ComboBoxdisk->clear();
    const core::Settings settings = core::Settings::load();
    for (const QString& drive : other::diskChoices(settings)) {
        ComboBoxdisk->addItem(drive);
        if (!drive.isEmpty())
            ComboBoxdisk->setItemData(ComboBoxdisk->count() - 1,
                                      core::platform::driveFolder(settings, drive),
                                      Qt::ToolTipRole);
    }
    gui::guarded(this, [this] {
        const core::Record row = admin::classroomRow(m_session.ClassroomKey);
        showAnswer->setChecked(row.text(QStringLiteral("showAnswer")) == u"T");
        ComboBoxdisk->setEditText(row.text(QStringLiteral("testdisk")));
        EditNetwork->setText(row.text(QStringLiteral("network")));
    });
}

void FormSystemSet::ButtoncloClick()
{
    close();
}

void FormSystemSet::addText(const QString& type)
{
    if (!formsetArticle)
        formsetArticle = new FormsetArticle(this);
    formsetArticle->ArticleType = type;
    formsetArticle->exec();
    FormShow();
}

void FormSystemSet::ButtonAddEnglistTextClick()
{
    addText(englist());
}

void FormSystemSet::ButtonAddChineseTextClick()
{
    addText(chinese());
}

void FormSystemSet::deleteText(const QString& type, QTableWidget* list, const QString& question)
{
    // Yes deletes the text for good: a stray Enter must not.
    if (!Dialogs::confirm(this, question, Dialogs::DefaultNo))
        return;
    if (!gui::guarded(this, [&] { banks::deleteText(type, currentName(list)); }))
        return;
    Dialogs::notice(this, QStringLiteral("删除成功"));
    FormShow();
}

void FormSystemSet::Button1Click()
{
    deleteText(englist(), DBGridEnglist,
               QStringLiteral("你确定删除当前文本:  ") + currentName(DBGridEnglist) +
                   QStringLiteral("????"));
}

void FormSystemSet::Button2Click()
{
    deleteText(chinese(), DBGridChinese, QStringLiteral("你确定删除当前文本？？？"));
}

QString FormSystemSet::chooseWorkbook()
{
    return gui::FileDialogs::openFileName(this, QStringLiteral("打开"),
                                          QStringLiteral("Excel files (*.xls *.xlsx)"),
                                          QStringLiteral("xls"));
}

std::function<void(int)> FormSystemSet::progress()
{
    return [](int) { QCoreApplication::processEvents(); };
}

bool FormSystemSet::report(const ImportOutcome& outcome)
{
    switch (outcome.kind) {
    case ImportOutcome::Imported:
        return true;
    case ImportOutcome::Duplicate:
    case ImportOutcome::InUse:
        Dialogs::refuse(this, outcome.message);
        break;
    case ImportOutcome::Failed:
        Dialogs::error(this, outcome.message);
        break;
    case ImportOutcome::Unreadable:
        Dialogs::notice(this, outcome.message);
        break;
    }
    return false;
}

void FormSystemSet::importSet(Bank bank, const QString& question, bool busy,
                              const std::function<ImportOutcome(const QString&)>& import)
{
    if (!Dialogs::confirm(this, question))
        return;
    const QString path = chooseWorkbook();
    if (path.isEmpty())
        return;
    ImportOutcome outcome;
    const bool ran = gui::guarded(this, [&] {
        std::optional<gui::BusyWindow> showsBusy;
        if (busy)
            showsBusy.emplace(this);
        outcome = import(path);
    });
    if (!ran || !report(outcome))
        return;
    readSets(bank);
    Dialogs::notice(this, outcome.message);
}

void FormSystemSet::ButtonAddQuestionClick()
{
    importSet(Bank::Theory, QStringLiteral("你确定导入试题新数据吗？？？"), true,
              [this](const QString& path) { return banks::importTheory(path, progress()); });
}

void FormSystemSet::deleteSet(Bank bank, QTableWidget* list)
{
    if (!gui::guarded(this, [&] { banks::deleteSet(bank, currentName(list)); }))
        return;
    Dialogs::notice(this, QStringLiteral("删除成功"));
    readSets(bank);
}

void FormSystemSet::ButtonDelLilunClick()
{
    deleteSet(Bank::Theory, DBGridLilun);
}

void FormSystemSet::Button9Click()
{
    // Each row's task kind is shown and waited for, so teachers can follow the import.
    importSet(Bank::FileTasks, QStringLiteral("你确定导入windows试题新数据吗？？？"), false,
              [this](const QString& path) {
                  return banks::importFileTasks(
                      path, [this](int, const QString& kind) { Dialogs::notice(this, kind); });
              });
}

void FormSystemSet::Button8Click()
{
    deleteSet(Bank::FileTasks, DBGridWindows);
}

void FormSystemSet::Button10Click()
{
    importSet(Bank::SheetTasks, QStringLiteral("你确定导入windows试题新数据吗？？？"), true,
              [this](const QString& path) { return banks::importSheetTasks(path, progress()); });
}

void FormSystemSet::Button11Click()
{
    deleteSet(Bank::SheetTasks, DBGridExcel);
}

void FormSystemSet::BitBtnchengjiClick()
{
    if (formOutPut)
        formOutPut->exec();
}

void FormSystemSet::ComboBoxdiskChange(const QString& text)
{
    gui::guarded(this, [&] { other::setTestDisk(m_session.ClassroomKey, text); });
}

void FormSystemSet::showAnswerClick(bool checked)
{
    // A setting that was not stored is not shown as set.
    if (!gui::guarded(this, [&] { other::setShowAnswer(m_session.ClassroomKey, checked); }))
        showAnswer->setChecked(!checked);
}

void FormSystemSet::ButtonNetworkClick()
{
    const QString text = EditNetwork->text();
    if (!core::parseNetworks(text)) {
        Dialogs::refuse(this, other::badNetworkText());
        EditNetwork->setFocus();
        return;
    }
    if (gui::guarded(this, [&] { other::setNetwork(m_session.ClassroomKey, text); }))
        EditNetwork->setText(text.trimmed());
}

void FormSystemSet::Button12Click()
{
    // Yes deletes every score and answer of every lab: a stray Enter must not.
    if (!Dialogs::confirm(this, QStringLiteral("你确定删除数据吗？？？"), Dialogs::DefaultNo))
        return;
    if (!gui::guarded(this, [] { other::wipeExamRecords(); }))
        return;
    Dialogs::notice(this, QStringLiteral("删除成功"));
}

} // namespace console
