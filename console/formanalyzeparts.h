// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// What both pages of "试题分析" use.
namespace console {

// The first, prior, next and last buttons over a list, with the position between them.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    Navigator(const char* name, QWidget* parent);
    // Enables the buttons for a list of `count` with `current` (-1: none) and shows the place.
    void setPlace(int current, int count);
    // The place of `index` in a list of `count`, kept within it (-1: the list is empty), shown.
    int moveTo(int index, int count);

    QPushButton* First;
    QPushButton* Prior;
    QPushButton* Next;
    QPushButton* Last;
    QLabel* Place;
};

// A read-only text box that scrolls both ways and never wraps.
QPlainTextEdit* textBox(const char* name, QWidget* parent);

} // namespace console
