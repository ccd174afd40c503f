// SPDX-License-Identifier: GPL-3.0-or-later
#include "clippedtext.h"
#include "consolesession.h"
#include "formanalyze.h"
#include "formaudit.h"
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "formmain.h"
#include "formoutput.h"
#include "formsetarticle.h"
#include "formsystemset.h"
#include "support/testdb.h"

#include <QDialog>

namespace clipped {

namespace {

// Builds the list of console windows whose texts are measured for cut-off. The main window and its
// dialogs share one opener, which adds the classroom, shows the main window and hands it over to
// the caller; for a dialog, a pointer to member then picks it out of that window. The audit window
// has an opener of its own and nothing to pick out.
std::unique_ptr<QWidget> openConsole()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    auto w = std::make_unique<console::FormMain>();
    w->show();
    return w;
}

// `member` is captured by value, so the closure outlives this call. The downcast holds because
// openConsole makes a console::FormMain.
template <class Dialog> Window dialogOf(const char* name, Dialog* console::FormMain::*member)
{
    return {QString::fromLatin1(name), openConsole, [member](QWidget* w) -> QWidget* {
                return static_cast<console::FormMain*>(w)->*member;
            }};
}

} // namespace

QList<Window> programWindows()
{
    return {
        {QStringLiteral("FormMain"), openConsole},
        dialogOf("FormChooseQuestion", &console::FormMain::formChooseQuestion),
        dialogOf("Formanalyze", &console::FormMain::formanalyze),
        dialogOf("FormSystemSet", &console::FormMain::formSystemSet),
        dialogOf("FormChooseStudents", &console::FormMain::formChooseStudents),
        dialogOf("FormsetArticle", &console::FormMain::formsetArticle),
        dialogOf("FormOutPut", &console::FormMain::formOutPut),
        {QStringLiteral("FormAudit"),
         [] {
             testdb::addClassroom(QStringLiteral("lab1"));
             auto w = std::make_unique<console::FormAudit>();
             w->show();
             return std::unique_ptr<QWidget>(std::move(w));
         }},
    };
}

} // namespace clipped
