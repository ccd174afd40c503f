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

std::unique_ptr<QWidget> openConsole()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    auto w = std::make_unique<FormMain>();
    w->show();
    return w;
}

template <class Dialog> Window dialogOf(const char* name, Dialog* FormMain::*member)
{
    return {QString::fromLatin1(name), openConsole,
            [member](QWidget* w) -> QWidget* { return static_cast<FormMain*>(w)->*member; }};
}

} // namespace

QList<Window> programWindows()
{
    return {
        {QStringLiteral("FormMain"), openConsole},
        dialogOf("FormChooseQuestion", &FormMain::formChooseQuestion),
        dialogOf("Formanalyze", &FormMain::formanalyze),
        dialogOf("FormSystemSet", &FormMain::formSystemSet),
        dialogOf("FormChooseStudents", &FormMain::formChooseStudents),
        dialogOf("FormsetArticle", &FormMain::formsetArticle),
        dialogOf("FormOutPut", &FormMain::formOutPut),
        {QStringLiteral("FormAudit"),
         [] {
             testdb::addClassroom(QStringLiteral("lab1"));
             auto w = std::make_unique<FormAudit>();
             w->show();
             return std::unique_ptr<QWidget>(std::move(w));
         }},
    };
}

} // namespace clipped
