// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/dialogs.h"

#include <QList>

// Answers the suite's message boxes in a test and keeps each one for inspection. A box
// without a scripted answer fails the running test instead of waiting for a click, and so
// does an answer that no box took: the box the test expected never came.
class DialogScript
{
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // The answer to the next box (Ok, Yes or No).
    void answer(QMessageBox::StandardButton button = QMessageBox::Ok);
    // Every box so far, with its icon, caption, text and detailed text.
    const QList<gui::Dialogs::Box>& boxes() const { return m_boxes; }
    qsizetype unanswered() const { return m_answers.size(); }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QList<gui::Dialogs::Box> m_boxes;
};
