// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace console {

// "增加打字文本": a title and a text added as a typing text of type ArticleType.
class FormsetArticle : public QDialog
{
    Q_OBJECT
public:
    explicit FormsetArticle(QWidget* parent = nullptr);

    // "Englist" or "Chinese"; set by the settings window before showing.
    QString ArticleType;

    QLineEdit* EditName;
    QPlainTextEdit* MemoValue;
    QPushButton* Button1;

private:
    void Button1Click();
};

} // namespace console
