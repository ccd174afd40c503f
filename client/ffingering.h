// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "typingwindow.h"

#include <array>

namespace client {

// The English typing test: the student copies a text for a fixed number of minutes, keystroke
// by keystroke, and the score is stored at the end.
class Ffingering : public TypingWindow
{
    Q_OBJECT
public:
    Ffingering(ClientContext& context, TypingHost host, QWidget* parent = nullptr);

    QFrame* PanelMain;
    std::array<TypingTarget*, 5> ImageLine{};
    std::array<TypingEdit*, 5> EditLine{};

    std::array<QString, 5> PageLines;
    QString Memotext;

protected:
    void setArticle(const QString& article) override;
    void keyPressed(const QKeyEvent& key) override;
    // Characters as they arrive from a key or an input method, into the current line.
    void typeText(const QString& text) override;

private:
    void NewPage();
    // The keystroke steps for one character (Backspace 8, Enter 13, or a printable one).
    void EditLineKeyPress(QChar key);
    void nextLine();
};

} // namespace client
