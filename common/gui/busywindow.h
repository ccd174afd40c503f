// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace gui {

// Disables a window while long work runs and lets its progress bar repaint, so a click
// cannot start a second run inside the first.
class BusyWindow
{
public:
    explicit BusyWindow(QWidget* w) : m_w(w) { m_w->setEnabled(false); }
    ~BusyWindow() { m_w->setEnabled(true); }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    QWidget* m_w;
};

} // namespace gui
