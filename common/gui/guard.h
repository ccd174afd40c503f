#pragma once

#include "core/sql.h"
#include "gui/dialogs.h"

#include <utility>

namespace gui {

// Runs a handler's body; a failing statement stops it at that step and its text goes to
// the general error box. Returns false when the body was stopped.
template <class Body> bool guarded(QWidget* parent, Body&& body)
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const core::Failure& f) {
        Dialogs::error(parent, f.text());
        return false;
    }
}

} // namespace gui
