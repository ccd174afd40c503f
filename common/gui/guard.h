// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/failure.h"
#include "gui/dialogs.h"

#include <QString>

#include <utility>

namespace gui {

// Runs a handler's body; a failing statement stops it at that step and the general error box
// says what happened (see errorWords). Returns false when the body was stopped. `doing` names
// what the handler was doing, for a database error that has no plain words of its own.
template <class Body> bool guarded(QWidget* parent, const QString& doing, Body&& body)
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const core::Failure& f) {
        Dialogs::error(parent, f, doing);
        return false;
    }
}

template <class Body> bool guarded(QWidget* parent, Body&& body)
{
    return guarded(parent, QString(), std::forward<Body>(body));
}

} // namespace gui
