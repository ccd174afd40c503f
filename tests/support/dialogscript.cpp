// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/dialogscript.h"

#include <QTest>

// Puts a handler in the place of gui::Dialogs' boxes for the object's lifetime: a box is recorded,
// then takes the oldest answer queued by answer().
DialogScript::DialogScript()
{
    gui::Dialogs::setHandler([this](const gui::Dialogs::Box& box) {
        m_boxes.append(box);
        if (m_answers.isEmpty()) {
            QByteArray msg =
                "unexpected message box: " + box.caption.toUtf8() + " / " + box.text.toUtf8();
            if (!box.details.isEmpty())
                msg += " (details: " + box.details.toUtf8() + ')';
            QTest::qFail(msg.constData(), __FILE__, __LINE__);
            // qFail marks the failure and returns here, so the code that asked still needs a
            // button; a Confirm box gets No.
            return box.kind == gui::Dialogs::Kind::Confirm ? QMessageBox::No : QMessageBox::Ok;
        }
        return m_answers.takeFirst();
    });
}

DialogScript::~DialogScript()
{
    // The handler holds `this`, so it has to go before the object does.
    gui::Dialogs::setHandler({});
    // After a failed check the test stopped early, and its later boxes never had a chance.
    if (!m_answers.isEmpty() && !QTest::currentTestFailed()) {
        const QByteArray msg = QByteArray::number(m_answers.size()) +
                               " scripted answer(s) left: the message box they were for never came";
        QTest::qFail(msg.constData(), __FILE__, __LINE__);
    }
}

void DialogScript::answer(QMessageBox::StandardButton button)
{
    m_answers.append(button);
}
