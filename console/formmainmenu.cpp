// The status grid's pop-up menu: clearing a student's login or scores for the current exam.
#include "formmain.h"
#include "gui/guard.h"
#include "resets.h"

#include <QMenu>
#include <QTableWidget>

using gui::Dialogs;
namespace resets = console::resets;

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
                 {"N8", resets::allScores().caption, &FormMain::N8Click}};
    for (const auto& item : items) {
        QAction* action =
            item.handler ? PopupMenuMain->addAction(item.caption) : PopupMenuMain->addSeparator();
        action->setObjectName(QLatin1StringView(item.name));
        if (item.handler)
            connect(action, &QAction::triggered, this, item.handler);
    }
    connect(StringGridShow, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The menu acts on the row under the pointer, as a right-click is read everywhere else.
        const int row = StringGridShow->rowAt(p.y());
        if (row >= 0)
            StringGridShow->selectRow(row);
        PopupMenuMain->popup(StringGridShow->viewport()->mapToGlobal(p));
    });
}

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

void FormMain::reset(const console::ResetAction& action)
{
    QStringList sids;
    if (action.wholeClass()) {
        // A stray Enter must not wipe a class's logins or scores.
        if (!Dialogs::confirm(this, action.question, Dialogs::DefaultNo))
            return;
        for (int r = 0; r < StringGridShow->rowCount(); ++r)
            if (const QTableWidgetItem* cell = StringGridShow->item(r, 0))
                sids.append(cell->text());
    } else {
        const int row = StringGridShow->currentRow();
        if (row >= 0 && StringGridShow->item(row, 0))
            sids.append(StringGridShow->item(row, 0)->text());
    }
    if (gui::guarded(this, [&] { console::runReset(action, sids, session.CurExam); }))
        RefreshGrid();
}
