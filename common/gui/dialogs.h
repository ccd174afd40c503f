// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/failure.h"

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace gui {

// The general error box's words for a failure: a lost connection, a refusal and a Chinese text
// of our own say what happened; the driver's text of any other database error goes under the
// details.
struct ErrorWords
{
    QString text;
    QString details;
};
ErrorWords errorWords(const core::Failure& failure, const QString& doing = {});

// Every message box of the suite goes through here, so tests can read and answer each one.
class Dialogs
{
public:
    enum class Kind { Notice, Refusal, Confirm, Error };
    // Which answer of a question Enter gives. A question whose Yes destroys something asks
    // with No as the default, so a stray Enter leaves everything as it was.
    enum Default { DefaultYes, DefaultNo };
    struct Box
    {
        Kind kind;
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        // The button that Enter presses: Ok, or for a question Yes or No.
        QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
        // Under the box's details: the database's or driver's own words, for whoever
        // looks into a fault.
        QString details;
    };
    // Answers a box instead of showing it: returns QMessageBox::Ok, Yes or No.
    using Handler = std::function<QMessageBox::StandardButton(const Box&)>;

    // OK only, no icon.
    static void notice(QWidget* parent, const QString& text, const QString& caption = {});
    // OK only, error icon.
    static void refuse(QWidget* parent, const QString& text, const QString& caption = {});
    // Yes/No with the question icon; true for Yes. No changes nothing.
    static bool confirm(QWidget* parent, const QString& text, const QString& caption = {});
    static bool confirm(QWidget* parent, const QString& text, Default answer,
                        const QString& caption = {});
    // The general error box for a failing statement, file or workbook operation.
    static void error(QWidget* parent, const QString& text, const QString& details = {});
    // The general error box for a failure: a plain sentence, with the driver's words under
    // the details. `doing` says what the handler was doing ("读取考生名单"), when known.
    static void error(QWidget* parent, const core::Failure& failure, const QString& doing = {});

    // Test hook; an empty handler restores real boxes.
    static void setHandler(Handler handler);

private:
    static QMessageBox::StandardButton show(QWidget* parent, const Box& box);
};

} // namespace gui
