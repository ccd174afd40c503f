#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace gui {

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
    static void error(QWidget* parent, const QString& text);

    // Test hook; an empty handler restores real boxes.
    static void setHandler(Handler handler);

private:
    static QMessageBox::StandardButton show(QWidget* parent, const Box& box);
};

} // namespace gui
