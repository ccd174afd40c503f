// SPDX-License-Identifier: GPL-3.0-or-later
#include "formsetarticle.h"

#include "admin/banks.h"
#include "gui/dialogs.h"
#include "gui/fonts.h"
#include "gui/guard.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace console {

using gui::Dialogs;

FormsetArticle::FormsetArticle(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormsetArticle"));
    setWindowTitle(QStringLiteral("增加打字文本"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(gui::songFont(16));
    resize(560, 420);

    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    MemoValue = new QPlainTextEdit(this);
    MemoValue->setObjectName(QStringLiteral("MemoValue"));
    Button1 = new QPushButton(QStringLiteral("确定增加"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &FormsetArticle::Button1Click);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QFormLayout;
    title->addRow(new QLabel(QStringLiteral("标题"), this), EditName);
    layout->addLayout(title);
    layout->addWidget(new QLabel(QStringLiteral("内容（请不要留有回车符）"), this));
    layout->addWidget(MemoValue, 1);
    layout->addWidget(Button1, 0, Qt::AlignRight);
}

void FormsetArticle::Button1Click()
{
    const QString title = EditName->text();
    const QString text = MemoValue->toPlainText();
    if (const QString why = admin::banks::textRefusal(title, text); !why.isEmpty()) {
        Dialogs::refuse(this, why);
        return;
    }
    if (!gui::guarded(this, QStringLiteral("增加打字文本"),
                      [&] { admin::banks::addText(ArticleType, title, text); }))
        return;
    Dialogs::notice(this, QStringLiteral("增加成功"));
    EditName->clear();
    MemoValue->clear();
    accept();
}

} // namespace console
