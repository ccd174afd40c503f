// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

namespace gui {

// A main window's start-up runs once, just before the window first appears, so a start-up
// that fails (no database) ends the program with its one message and no window at all.
class FirstShow
{
public:
    // For setVisible(true): runs `startUp` the first time; false means stay hidden.
    template <class StartUp> bool allows(StartUp&& startUp)
    {
        if (m_done)
            return m_ok;
        m_done = true;
        m_ok = std::forward<StartUp>(startUp)();
        return m_ok;
    }

private:
    bool m_done = false;
    bool m_ok = true;
};

} // namespace gui
