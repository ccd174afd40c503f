// SPDX-License-Identifier: GPL-3.0-or-later
// The status grid's pop-up menu: clearing a student's login or scores for the current exam,
// the student's record of writes and last spreadsheet hand-in.
#include "admin/audit.h"
#include "admin/resets.h"
#include "formaudit.h"
#include "formmain.h"
#include "gui/guard.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

namespace console {

using gui::Dialogs;
namespace resets = admin::resets;

namespace {
// The one opener is kept in a function-local static, so it exists from the first call on and is
// shared by every FormMain. While it holds no function, hand-ins go to the desktop's program.
FormMain::WorkbookOpener& opener()
{
    static FormMain::WorkbookOpener o;
    return o;
}
} // namespace

void FormMain::setWorkbookOpener(WorkbookOpener o)
{
    opener() = std::move(o);
}

// Builds the menu from one table, in display order; a row with a null handler becomes a separator.
// StringGridShow must exist before this runs, because the last step connects to it.
void FormMain::buildPopupMenu()
{
    PopupMenuMain = new QMenu(this);
    PopupMenuMain->setObjectName(QStringLiteral("PopupMenuMain"));
    const struct
    {
        const char* name;
        QString caption; // none: a separator
        void (FormMain::*handler)();
    } items[] = {{"NClearOne", resets::login().caption, &FormMain::NClearOneClick},
                 {"N2", resets::allLogins().caption, &FormMain::N2Click},
                 {"N3", {}, nullptr},
                 {"N1", resets::english().caption, &FormMain::N1Click},
                 {"N4", resets::chinese().caption, &FormMain::N4Click},
                 {"N5", resets::theory().caption, &FormMain::N5Click},
                 {"N6", resets::fileTasks().caption, &FormMain::N6Click},
                 {"Excel1", resets::sheetTasks().caption, &FormMain::Excel1Click},
                 {"N7", {}, nullptr},
                 {"N8", resets::allScores().caption, &FormMain::N8Click},
                 {"N9", {}, nullptr},
                 {"NRecord", QStringLiteral("查看记录"), &FormMain::NRecordClick},
                 {"NOpenHandin", QStringLiteral("打开交卷的工作簿"), &FormMain::NOpenHandinClick}};
    for (const auto& item : items) {
        QAction* action =
            item.handler ? PopupMenuMain->addAction(item.caption) : PopupMenuMain->addSeparator();
        // Separators get their object names too, so each entry of the table can be found by name.
        action->setObjectName(QLatin1StringView(item.name));
        if (item.handler)
            connect(action, &QAction::triggered, this, item.handler);
    }
    // Qt emits this signal only while the grid's context menu policy is Qt::CustomContextMenu.
    connect(StringGridShow, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The menu acts on the row under the pointer, as a right-click is read everywhere else.
        const int row = StringGridShow->rowAt(p.y());
        // rowAt gives -1 below the last row; the earlier selection then stays. selectRow also
        // makes the row current, which is what reset and selectedStudent read.
        if (row >= 0)
            StringGridShow->selectRow(row);
        // For a scroll area the signal's point is in viewport coordinates, so the viewport does
        // the mapping; the grid itself would be off by its headers.
        PopupMenuMain->popup(StringGridShow->viewport()->mapToGlobal(p));
    });
}

// This slot and the seven after it differ only in the action they hand to reset, which decides
// from the action whether one row or the whole grid is meant.
void FormMain::NClearOneClick()
{
    reset(resets::login());
}
void FormMain::N2Click()
{
    reset(resets::allLogins());
}
void FormMain::N1Click()
{
    reset(resets::english());
}
void FormMain::N4Click()
{
    reset(resets::chinese());
}
void FormMain::N5Click()
{
    reset(resets::theory());
}
void FormMain::N6Click()
{
    reset(resets::fileTasks());
}
void FormMain::Excel1Click()
{
    reset(resets::sheetTasks());
}
void FormMain::N8Click()
{
    reset(resets::allScores());
}

// Gathers the sids from column 0 of the grid, not from the database, so a whole-class action
// reaches exactly the rows now shown. A one-student action takes the current row; with none, the
// list passed on is empty.
void FormMain::reset(const admin::ResetAction& action)
{
    QStringList sids;
    if (action.wholeClass()) {
        // A stray Enter must not wipe a class's logins or scores.
        if (!Dialogs::confirm(this, action.question, Dialogs::DefaultNo))
            return;
        // item() returns null for a cell that was never filled, so such rows are skipped.
        for (int r = 0; r < StringGridShow->rowCount(); ++r)
            if (const QTableWidgetItem* cell = StringGridShow->item(r, 0))
                sids.append(cell->text());
    } else {
        const int row = StringGridShow->currentRow();
        if (row >= 0 && StringGridShow->item(row, 0))
            sids.append(StringGridShow->item(row, 0)->text());
    }
    // The grid is read again only after the reset went through; after a failure it keeps its
    // present rows.
    if (gui::guarded(this, [&] { admin::runReset(action, sids, session.CurExam); }))
        RefreshGrid();
}

// Both outputs are written only when the result is true. toInt gives 0 for blank or non-numeric
// text, so a row whose first cell is empty counts as no student, while "12" gives sid 12.
bool FormMain::selectedStudent(int* sid, QString* who) const
{
    const int row = StringGridShow->currentRow();
    const QTableWidgetItem* id = row >= 0 ? StringGridShow->item(row, 0) : nullptr;
    if (!id || id->text().toInt() <= 0)
        return false;
    *sid = id->text().toInt();
    QStringList parts;
    // Columns 1 to 4 make up the description, joined by spaces; a missing cell is left out.
    for (int c = 1; c <= 4; ++c)
        if (const QTableWidgetItem* cell = StringGridShow->item(row, c))
            parts.append(cell->text());
    *who = parts.join(u' ');
    return true;
}

void FormMain::NRecordClick()
{
    int sid = 0;
    QString who;
    if (!selectedStudent(&sid, &who)) {
        Dialogs::notice(this, QStringLiteral("请先在表中选择一名学生。"));
        return;
    }
    if (!formAudit)
        formAudit = new FormAudit(this);
    // On false the window is not brought up, and one that is already open is left where it is.
    if (!formAudit->showStudent(sid, session.CurExam, who))
        return;
    // show does not block, so the record can stay open beside the grid; raise and activateWindow
    // bring forward a window already open behind others.
    formAudit->show();
    formAudit->raise();
    formAudit->activateWindow();
}

void FormMain::NOpenHandinClick()
{
    int sid = 0;
    QString who;
    if (!selectedStudent(&sid, &who)) {
        Dialogs::notice(this, QStringLiteral("请先在表中选择一名学生。"));
        return;
    }
    admin::handins::Handin handin;
    if (!gui::guarded(this, [&] { handin = admin::handins::latest(sid, session.CurExam); }))
        return;
    // A hid of 0 is treated as no hand-in, the same as one without files.
    if (handin.hid == 0 || handin.files.isEmpty()) {
        Dialogs::notice(this, QStringLiteral("%1 在考试 %2 中还没有交过表格操作的工作簿。")
                                  .arg(who, session.CurExam));
        return;
    }
    // A folder only this account can read, kept until the console ends: the program that
    // opens the files reads them after this handler has returned.
    if (!m_handinDir || !m_handinDir->isValid())
        m_handinDir = std::make_unique<QTemporaryDir>();
    // Each hand-in gets a subfolder named by its hid, so equal file names from two hand-ins do not
    // collide: hid 7 and hid 8 write to folders 7 and 8.
    const QString folder = m_handinDir->filePath(QString::number(handin.hid));
    QStringList paths;
    // isValid is tested first, so mkpath never runs without a temporary directory behind it.
    // mkpath also succeeds when the folder exists, as when the same hand-in is opened twice.
    if (!m_handinDir->isValid() || !QDir().mkpath(folder)) {
        Dialogs::error(
            this, QStringLiteral("无法建立临时文件夹 %1。").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    if (!gui::guarded(this, [&] { paths = admin::handins::writeFiles(handin, folder); }))
        return;
    // as_const keeps the loop from detaching the shared list.
    for (const QString& path : std::as_const(paths)) {
        const QUrl url = QUrl::fromLocalFile(path);
        // A file that cannot be opened gets its own message and the loop goes on to the next.
        if (!(opener() ? opener()(url) : QDesktopServices::openUrl(url)))
            Dialogs::refuse(this, QStringLiteral("无法打开 %1，请用表格程序打开它。")
                                      .arg(QDir::toNativeSeparators(path)));
    }
}

} // namespace console
