// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractButton;
class QProgressBar;

namespace client {

// What a typing test uses of the window that opens it: the progress bar that serves as its
// time bar, and the button whose caption shows the score at the end.
struct TypingHost
{
    QProgressBar* timeBar = nullptr;
    QAbstractButton* button = nullptr;
};

} // namespace client
