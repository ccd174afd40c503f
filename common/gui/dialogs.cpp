// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs.h"

#include "core/failure.h"

#include <QApplication>

#include <cstdio>

namespace gui {

namespace {

// Sends message boxes through one method, show(), which settles who answers: an installed handler
// first, then the echo to stderr, and only then a real modal box. The public methods just fill in
// a Box for it. A core::Failure first passes through errorWords(), which splits it into a sentence
// and details. The handler is one static shared by all callers, so it stays in force until
// setHandler() replaces it.
Dialogs::Handler& handler()
{
    static Dialogs::Handler h;
    return h;
}

// Boxes without a caption of their own carry the program's name.
QString defaultCaption()
{
    return QCoreApplication::applicationName();
}

// Scripted runs (TANDREL_DIALOGS=stderr) print each box and answer OK, or No to a question,
// so a program can be run to its end without anyone at the screen.
bool echoToStderr()
{
    // Read once, at the first box that gets this far; changing the variable later in the run has
    // no effect.
    static const bool echo = qEnvironmentVariable("TANDREL_DIALOGS") == u"stderr";
    return echo;
}

} // namespace

void Dialogs::setHandler(Handler h)
{
    handler() = std::move(h);
}

QMessageBox::StandardButton Dialogs::show(QWidget* parent, const Box& box)
{
    // The handler's answer is returned as it is, and it also takes precedence over the stderr
    // echo.
    if (handler())
        return handler()(box);
    const bool question = box.kind == Kind::Confirm;
    if (echoToStderr()) {
        // Indexed by Kind, so the words must keep the order of its enumerators.
        static const char* kinds[] = {"notice", "refusal", "confirm", "error"};
        std::fprintf(stderr, "dialog\t%s\t%s\t%s\n", kinds[int(box.kind)],
                     box.caption.toUtf8().constData(), box.text.toUtf8().constData());
        return question ? QMessageBox::No : QMessageBox::Ok;
    }
    QMessageBox mb(box.icon, box.caption, box.text,
                   question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    if (!box.details.isEmpty())
        mb.setDetailedText(box.details);
    if (question) {
        mb.setDefaultButton(box.defaultButton);
        // Escape declines even when Yes is the default button.
        mb.setEscapeButton(QMessageBox::No);
    }
    const int r = mb.exec();
    if (!question)
        return QMessageBox::Ok;
    return r == QMessageBox::No ? QMessageBox::No : QMessageBox::Yes;
}

void Dialogs::notice(QWidget* parent, const QString& text, const QString& caption)
{
    // Tests isNull(), not isEmpty(): a caption left out becomes the program's name, while a caller
    // who passes "" keeps an empty one.
    show(parent, {Kind::Notice,
                  QMessageBox::NoIcon,
                  caption.isNull() ? defaultCaption() : caption,
                  text,
                  QMessageBox::Ok,
                  {}});
}

void Dialogs::refuse(QWidget* parent, const QString& text, const QString& caption)
{
    show(parent, {Kind::Refusal,
                  QMessageBox::Critical,
                  caption.isNull() ? defaultCaption() : caption,
                  text,
                  QMessageBox::Ok,
                  {}});
}

bool Dialogs::confirm(QWidget* parent, const QString& text, const QString& caption)
{
    return confirm(parent, text, DefaultYes, caption);
}

bool Dialogs::confirm(QWidget* parent, const QString& text, Default answer, const QString& caption)
{
    // The answer asked for only picks the default button. Anything but Yes coming back, from a
    // handler too, counts as a refusal.
    return show(parent, {Kind::Confirm,
                         QMessageBox::Question,
                         caption.isNull() ? defaultCaption() : caption,
                         text,
                         answer == DefaultNo ? QMessageBox::No : QMessageBox::Yes,
                         {}}) == QMessageBox::Yes;
}

void Dialogs::error(QWidget* parent, const QString& text, const QString& details)
{
    // A box without a word helps nobody; an empty error is nearly always a lost server.
    const QString shown = text.trimmed().isEmpty() ? core::lostConnectionText() : text;
    // There is no caption parameter here; errors carry the program's name.
    show(parent,
         {Kind::Error, QMessageBox::Critical, defaultCaption(), shown, QMessageBox::Ok, details});
}

void Dialogs::error(QWidget* parent, const core::Failure& failure, const QString& doing)
{
    // Ends in the text overload, so a failure without words still gets the lost-connection
    // sentence there.
    const ErrorWords words = errorWords(failure, doing);
    error(parent, words.text, words.details);
}

ErrorWords errorWords(const core::Failure& failure, const QString& doing)
{
    // An empty text is replaced by the general sentence; the detail is passed on either way.
    if (const auto* lost = dynamic_cast<const core::ConnectionLost*>(&failure))
        return {lost->text().isEmpty() ? core::lostConnectionText() : lost->text(),
                lost->detail()};
    if (const auto* refused = dynamic_cast<const core::Refused*>(&failure))
        return {refused->text(), refused->detail()};
    // Any other statement error carries the driver's words, which mean nothing to the lab.
    if (dynamic_cast<const core::SqlError*>(&failure)) {
        const QString what = QStringLiteral("数据库操作失败。");
        // With doing "读取考生名单" the box says "读取考生名单时数据库操作失败。"; without it, only the second half.
        // The driver's text moves to the details.
        return {doing.isEmpty() ? what : doing + QStringLiteral("时") + what, failure.text()};
    }
    // Any other failure is shown in its own words, with no details.
    return {failure.text(), {}};
}

} // namespace gui
