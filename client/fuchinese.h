// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "typingwindow.h"

#include <QByteArray>

#include <array>

namespace client {

// The Chinese typing test: the student copies a Chinese text through the input method for a
// fixed number of minutes; each change of a line is judged in pairs of GBK bytes, and the
// record goes to the exam service at the end.
class FUChinese : public TypingWindow
{
    Q_OBJECT
public:
    FUChinese(ClientContext& context, TypingHost host, QWidget* parent = nullptr);

    QFrame* Panelmain;
    std::array<TypingTarget*, 3> ImageTarget{};
    std::array<TypingEdit*, 3> RichEditInput{};

    std::array<QByteArray, 3> PageLines; // in GBK

protected:
    typing::Event::Kind keyKind(const QKeyEvent& key) const override;
    void pageShown(const typing::Session& session) override;
};

} // namespace client
