// SPDX-License-Identifier: GPL-3.0-or-later
#include "formoutput.h"

#include "admin/export.h"
#include "admin/roster.h"
#include "gui/exportsave.h"
#include "gui/filedialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/named.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace console {

namespace scores = admin::scores;
using gui::Dialogs;

namespace {

// The box takes typed text as well as listed items. NoInsert keeps Enter from adding the typed
// text to the list; currentText still returns it.
QComboBox* list(const char* name, QWidget* parent)
{
    auto* c = gui::named<QComboBox>(name, parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(200);
    return c;
}

// Fills a list afresh; what it showed stays its text, as a typed name would.
void refill(QComboBox* box, const QStringList& items)
{
    // Taken before clear, which would empty the edit field as well.
    const QString text = box->currentText();
    // Without the blocker, clearing and filling the grade box would emit currentTextChanged and
    // reload the classes in mid-refill.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    // Adding items to an empty box makes the first one current, so the index is set explicitly.
    // With "A" typed and a new list of B and C, findText gives -1, nothing is selected, and
    // setEditText puts "A" back.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
    box->setEditText(text);
}

} // namespace

FormOutPut::FormOutPut(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormOutPut"));
    setWindowTitle(QStringLiteral("导出成绩"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(gui::songFont(16));

    ComboBoxQuestion = list("ComboBoxQuestion", this);
    ComboBoxgrade = list("ComboBoxgrade", this);
    ComboBoxclass = list("ComboBoxclass", this);
    Button1 = new QPushButton(QStringLiteral("导出"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Push buttons in a dialog are auto-default unless told otherwise; Enter in one of the boxes
    // would then press one.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("关闭"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("考试"), this), 0, 0);
    form->addWidget(ComboBoxQuestion, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("年级"), this), 1, 0);
    form->addWidget(ComboBoxgrade, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("班别"), this), 2, 0);
    form->addWidget(ComboBoxclass, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("(空为全部)"), this), 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    layout->addWidget(ProgressBar1);

    // This fires for each typed character as well as for a choice, so the classes follow the
    // grade's text as it changes.
    connect(ComboBoxgrade, &QComboBox::currentTextChanged, this, &FormOutPut::ComboBoxgradeChange);
    connect(Button1, &QPushButton::clicked, this, &FormOutPut::Button1Click);
    // reject only hides the dialog, so its texts are still there at the next showing.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void FormOutPut::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs at each showing, so new grades and exams appear. The class list is left alone: the grade
// keeps its text and its signal is blocked during the refill. Each query finishes before refill
// starts, so a failing one leaves its box as it was.
void FormOutPut::FormShow()
{
    gui::guarded(this, [this] {
        refill(ComboBoxgrade, scores::grades());
        refill(ComboBoxQuestion, scores::examNames());
    });
}

void FormOutPut::ComboBoxgradeChange(const QString& grade)
{
    gui::guarded(this, [&] { refill(ComboBoxclass, scores::classes(grade)); });
}

// The rows are read before a file name is asked for, so an empty result ends here without a save
// dialog, and the rows counted for the progress bar are the ones written.
void FormOutPut::Button1Click()
{
    const QString exam = ComboBoxQuestion->currentText();
    const QString grade = ComboBoxgrade->currentText();
    const QString cls = ComboBoxclass->currentText();
    core::Rows rows;
    if (!gui::guarded(this, [&] { rows = scores::scoreRows(exam, grade, cls); }))
        return;
    if (rows.isEmpty()) {
        Dialogs::refuse(this, QStringLiteral("没有发现数据，不能成功导出 ！"));
        return;
    }
    const QString chosen = gui::FileDialogs::saveFileName(
        this, QStringLiteral("导出成绩"), scores::defaultFileName(exam, grade, cls));
    // An empty name means the save dialog was cancelled.
    if (chosen.isEmpty())
        return;
    // The lambda refers to this method's locals, so it must not be kept beyond this call.
    gui::saveExport(this, ProgressBar1, rows.size(),
                    [&](const std::function<void(int)>& progress, QString* error) {
                        return scores::writeScores(rows, admin::roster::exportFileName(chosen),
                                                   progress, error);
                    });
}

} // namespace console
