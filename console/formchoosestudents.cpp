// SPDX-License-Identifier: GPL-3.0-or-later
#include "formchoosestudents.h"

#include "admin/roster.h"
#include "admin/workbookinuse.h"
#include "core/workbook/workbook.h"
#include "gui/busywindow.h"
#include "gui/dialogs.h"
#include "gui/exportsave.h"
#include "gui/filedialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"
#include "gui/named.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace console {

using gui::BusyWindow;
using gui::Dialogs;
namespace roster = admin::roster;

// Lists the classes of the roster and lets the user pick one, import students from a workbook,
// delete a class or export all students. Each showing clears the previous choice and rereads the
// classes; import and delete end by rereading them too, so the grid follows the database. The
// opener learns the result from ChosenGrade and ChosenClass, which only a confirmed choice fills.
// Import and export share the one progress bar.
FormChooseStudents::FormChooseStudents(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormChooseStudents"));
    setWindowTitle(QStringLiteral("选择班级"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(gui::songFont(16));
    resize(420, 420);

    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("级别"), QStringLiteral("班别")});
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnWidth(0, 80);
    DBGrid1->setColumnWidth(1, 100);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The signal's row and column are dropped, as the slot takes none: it reads the current row,
    // so a double click does the same as "确定选择".
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, &FormChooseStudents::ButtonokClick);

    auto button = [this](const char* name, const QString& caption) {
        return gui::dialogButton(name, caption, this);
    };
    ButtonAddQuestion = button("ButtonAddQuestion", QStringLiteral("从EXCEL导入"));
    ButtonDelete = button("ButtonDelete", QStringLiteral("删除班级"));
    Button1 = button("Button1", QStringLiteral("另存到EXCEL"));
    Buttonok = button("Buttonok", QStringLiteral("确定选择"));
    ButtonCancel = button("ButtonCancel", QStringLiteral("取  消"));
    connect(ButtonAddQuestion, &QPushButton::clicked, this,
            &FormChooseStudents::ButtonAddQuestionClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &FormChooseStudents::ButtonDeleteClick);
    connect(Button1, &QPushButton::clicked, this, &FormChooseStudents::Button1Click);
    connect(Buttonok, &QPushButton::clicked, this, &FormChooseStudents::ButtonokClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    auto* buttons = new QVBoxLayout;
    // The order of this list is the order of the buttons from top to bottom.
    for (QPushButton* b : {ButtonAddQuestion, ButtonDelete, Button1, Buttonok, ButtonCancel})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(DBGrid1, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(ProgressBar);
}

void FormChooseStudents::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Clearing before anything else means that a cancelled window leaves both strings empty, not the
// class of an earlier showing.
void FormChooseStudents::FormShow()
{
    ChosenGrade.clear();
    ChosenClass.clear();
    readClasses();
}

// The grid is emptied before the read, so a failed read shows no classes instead of outdated ones.
void FormChooseStudents::readClasses()
{
    DBGrid1->setRowCount(0);
    gui::guarded(this, [this] {
        const QList<roster::SchoolClass> rows = roster::classes();
        DBGrid1->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const QString cells[] = {rows.at(r).grade, rows.at(r).cls};
            for (int c = 0; c < 2; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                item->setTextAlignment(Qt::AlignCenter);
                DBGrid1->setItem(r, c, item);
            }
        }
        // Makes the first class current, so confirming without a click chooses it.
        if (!rows.isEmpty())
            DBGrid1->setCurrentCell(0, 0);
    });
}

// Gives an empty string when no row is current or the cell has no item, so callers need no null
// check of their own.
QString FormChooseStudents::currentCell(int column) const
{
    const int row = DBGrid1->currentRow();
    const QTableWidgetItem* item = row < 0 ? nullptr : DBGrid1->item(row, column);
    return item ? item->text() : QString();
}

// With an empty grid both strings come out empty and the dialog is still accepted, so an opener
// should test the strings, not just the result code.
void FormChooseStudents::ButtonokClick()
{
    ChosenGrade = currentCell(0);
    ChosenClass = currentCell(1);
    accept();
}

void FormChooseStudents::ButtonAddQuestionClick()
{
    if (!Dialogs::confirm(this, QStringLiteral("你确定导入学生新数据吗吗？？？")))
        return;
    // The import callback counts within 0 to 100, and the export is handed this same bar, so the
    // maximum is set again here.
    ProgressBar->setMaximum(100);
    const QString path = gui::FileDialogs::openFileName(
        this, QStringLiteral("从EXCEL导入"),
        QStringLiteral("Excel 文件 (*.xlsx *.xls *.ods);;所有文件 (*)"), QStringLiteral("xlsx"));
    // An empty path means the file dialog was cancelled; the code then falls through to the
    // harmless reread at the end.
    if (!path.isEmpty()) {
        if (const QString why = admin::workbookInUse(path); !why.isEmpty()) {
            Dialogs::refuse(this, why);
            return;
        }
        const core::Workbook sheet = core::Workbook::openValues(path);
        if (!sheet.isOpen()) {
            Dialogs::error(this, sheet.errorString());
            return;
        }
        // Declared outside the guarded call so that the outcome can still be examined after it.
        roster::ImportOutcome outcome;
        const bool ran = gui::guarded(this, [&] {
            // Lives only inside the lambda, so it is gone before a message box about the outcome
            // opens.
            gui::BusyWindow busy(this);
            outcome = roster::importStudents(sheet, [this](int row) {
                // The number of rows is not used, so the bar cycles: row 200 puts it back to 0,
                // rows 201 to 299 take it up to 99, and row 300 starts again.
                ProgressBar->setValue(row % 100 == 0 ? 0 : ProgressBar->value() + 1);
                // The import runs in this thread; without this call the bar would not repaint
                // until it ended.
                QCoreApplication::processEvents();
            });
        });
        if (!ran)
            return;
        // The import can end without an exception and still not have imported; its message then
        // says why.
        if (outcome.kind != roster::ImportOutcome::Imported) {
            Dialogs::refuse(this, outcome.message);
            return;
        }
        ProgressBar->setValue(0);
        Dialogs::notice(this, outcome.message);
    }
    readClasses();
}

void FormChooseStudents::ButtonDeleteClick()
{
    if (DBGrid1->currentRow() < 0)
        return;
    // Both names are taken once, before the question, so the class named in the box is the one
    // deleted.
    const QString grade = currentCell(0);
    const QString cls = currentCell(1);
    // Yes deletes a whole class's roster: a stray Enter must not.
    if (!Dialogs::confirm(this, QStringLiteral("你确定删除“%1%2”的全部学生吗？").arg(grade, cls),
                          Dialogs::DefaultNo))
        return;
    gui::guarded(this, [&] { roster::deleteClass(grade, cls); });
    // Runs after a failed deletion too, so the grid shows what the database holds.
    readClasses();
}

// The students are read before a file name is asked for, so an empty roster is refused at once and
// the exported rows are those read here.
void FormChooseStudents::Button1Click()
{
    core::Rows students;
    if (!gui::guarded(this, [&] { students = roster::allStudents(); }))
        return;
    if (students.isEmpty()) {
        Dialogs::refuse(this, QStringLiteral("没有发现数据，不能成功导出 ！"));
        return;
    }
    const QString chosen = gui::FileDialogs::saveFileName(this, QStringLiteral("另存到EXCEL"),
                                                          QStringLiteral("学生名单"));
    if (chosen.isEmpty())
        return;
    // The number of students goes along with the bar as the total for the progress, and the lambda
    // does the writing, reporting through progress and error.
    gui::saveExport(this, ProgressBar, students.size(),
                    [&](const std::function<void(int)>& progress, QString* error) {
                        return roster::exportStudents(students, roster::exportFileName(chosen),
                                                      progress, error);
                    });
}

} // namespace console
