// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace clipped {

// A control whose text needs more room than the control gives it.
struct Finding
{
    QString window;
    QString name; // objectName, or the class when it has none
    QString text;
    QSize needed;
    QSize has;
};

// Every visible label, button and read-only text box of `window` whose text is cut off:
// labels and buttons by their font's measure of the text (word wrap honoured) against the room
// inside their margins, text boxes by their content against the viewport where they cannot
// scroll.
QList<Finding> findClipped(const QWidget* window);
QString describe(const Finding& f);

// One window of a program: `open` makes the fixtures it needs and shows the window that holds
// it; `part` picks it out (to be shown) when it is a dialog that window owns.
struct Window
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> open;
    std::function<QWidget*(QWidget*)> part = {};
};

// The windows of the program the test is built for (one file per program).
QList<Window> programWindows();

} // namespace clipped
