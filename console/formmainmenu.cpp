// The status grid's pop-up menu: clearing a student's login or scores for the current exam.
#include "formmain.h"
#include "gui/guard.h"
#include "resets.h"

#include <QMenu>
#include <QTableWidget>

using gui::Dialogs;

void FormMain::buildPopupMenu()
{
    PopupMenuMain = new QMenu(this);
    PopupMenuMain->setObjectName(QStringLiteral("PopupMenuMain"));
    const QHash<QByteArray, void (FormMain::*)()> handlers{{"NClearOne", &FormMain::NClearOneClick},
                                                           {"N2", &FormMain::N2Click},
                                                           {"N1", &FormMain::N1Click},
                                                           {"N4", &FormMain::N4Click},
                                                           {"N5", &FormMain::N5Click},
                                                           {"N6", &FormMain::N6Click},
                                                           {"Excel1", &FormMain::Excel1Click},
                                                           {"N8", &FormMain::N8Click}};
    for (const console::ResetAction& a : console::resetActions()) {
        QAction* item = a.caption.isEmpty() ? PopupMenuMain->addSeparator()
                                            : PopupMenuMain->addAction(a.caption);
        item->setObjectName(QLatin1StringView(a.name));
        if (const auto h = handlers.value(a.name))
            connect(item, &QAction::triggered, this, h);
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
    resetSelected("NClearOne");
}
void FormMain::N2Click()
{
    resetAll("N2");
}
void FormMain::N1Click()
{
    resetSelected("N1");
}
void FormMain::N4Click()
{
    resetSelected("N4");
}
void FormMain::N5Click()
{
    resetSelected("N5");
}
void FormMain::N6Click()
{
    resetSelected("N6");
}
void FormMain::Excel1Click()
{
    resetSelected("Excel1");
}
void FormMain::N8Click()
{
    resetAll("N8");
}

namespace {

QString resetSql(const char* item)
{
    for (const console::ResetAction& a : console::resetActions())
        if (qstrcmp(a.name, item) == 0)
            return a.sql;
    return {};
}

} // namespace

void FormMain::resetSelected(const char* item)
{
    QStringList sids;
    const int row = StringGridShow->currentRow();
    if (row >= 0 && StringGridShow->item(row, 0))
        sids.append(StringGridShow->item(row, 0)->text());
    gui::guarded(this, [&] { console::runReset(resetSql(item), sids, session.CurExam); });
    RefreshGrid();
}

void FormMain::resetAll(const char* item)
{
    if (!Dialogs::confirm(this, console::resetQuestion(item)))
        return;
    QStringList sids;
    for (int r = 0; r < StringGridShow->rowCount(); ++r)
        if (const QTableWidgetItem* cell = StringGridShow->item(r, 0))
            sids.append(cell->text());
    gui::guarded(this, [&] { console::runReset(resetSql(item), sids, session.CurExam); });
    RefreshGrid();
}
