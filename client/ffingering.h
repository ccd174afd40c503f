// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "typingwindow.h"

#include <array>

namespace client {

// The English typing test: the student copies a text for a fixed number of minutes, keystroke
// by keystroke, and the record goes to the exam service at the end.
class Ffingering : public TypingWindow
{
    Q_OBJECT
public:
    Ffingering(ClientContext& context, TypingHost host, QWidget* parent = nullptr);

    QFrame* PanelMain;
    std::array<TypingTarget*, 5> ImageLine{};
    std::array<TypingEdit*, 5> EditLine{};

    std::array<QString, 5> PageLines;

protected:
    typing::Event::Kind keyKind(const QKeyEvent& key) const override;
    void pageShown(const typing::Session& session) override;
};

} // namespace client
