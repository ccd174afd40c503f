// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>
#include <QPushButton>
#include <QString>

#include <utility>

namespace gui {

// A new control named `name`: its objectName, by which tests reach it and the guide's caption
// map names it. `args` go to its constructor (the parent last, as Qt's constructors take it).
template <class Control, class... Args> Control* named(const char* name, Args&&... args)
{
    auto* control = new Control(std::forward<Args>(args)...);
    control->setObjectName(QLatin1StringView(name));
    return control;
}

// A named push button of a dialog that does not take the Return key from the other controls.
inline QPushButton* dialogButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = named<QPushButton>(name, caption, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace gui
