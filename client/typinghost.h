#pragma once

class QAbstractButton;
class QProgressBar;
class QWidget;

// What a typing test uses of the window that opens it: the progress bar that serves as its
// time bar, and the button whose caption shows the score at the end.
struct TypingHost
{
    QProgressBar* timeBar = nullptr;
    QAbstractButton* button = nullptr;
};

namespace typing {

// Closes a test window, and the frame's sub-window around it when it has one.
void closeWindow(QWidget* window);

} // namespace typing
