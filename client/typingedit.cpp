// SPDX-License-Identifier: GPL-3.0-or-later
#include "typingedit.h"

#include "rules/typingrules.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace client {

TypingEdit::TypingEdit(QWidget* parent) : QLineEdit(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
}

void TypingEdit::keyPressEvent(QKeyEvent* e)
{
    // The test window sees every key first; whatever reaches here on its own may only be a
    // plain character or Backspace, never a paste, undo or caret move.
    const bool plainBackspace = e->key() == Qt::Key_Backspace &&
                                !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    bool printable = !e->text().isEmpty() && typing::typesText(e->modifiers());
    for (const QChar c : e->text())
        printable = printable && c.isPrint();
    if (plainBackspace || printable) {
        end(false);
        QLineEdit::keyPressEvent(e);
    } else {
        e->accept();
    }
}

void TypingEdit::mousePressEvent(QMouseEvent* e)
{
    // A click only gives the line the focus; it neither moves the caret nor selects.
    if (isEnabled())
        setFocus(Qt::MouseFocusReason);
    e->accept();
}

void TypingEdit::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}

void TypingEdit::mouseReleaseEvent(QMouseEvent* e)
{
    // On X11 the middle button pastes the selection here.
    e->accept();
}

void TypingEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
}

void TypingEdit::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
}

void TypingEdit::dragEnterEvent(QDragEnterEvent* e)
{
    e->ignore();
}

void TypingEdit::dragMoveEvent(QDragMoveEvent* e)
{
    e->ignore();
}

void TypingEdit::dropEvent(QDropEvent* e)
{
    e->ignore();
}

} // namespace client
