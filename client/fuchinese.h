// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "typingwindow.h"

#include <QByteArray>

#include <array>

namespace client {

// The Chinese typing test: the student copies a Chinese text through the input method for a
// fixed number of minutes; each change of a line is judged in pairs of GBK bytes, and the
// score is stored at the end.
class FUChinese : public TypingWindow
{
    Q_OBJECT
public:
    FUChinese(ClientContext& context, TypingHost host, QWidget* parent = nullptr);

    QFrame* Panelmain;
    std::array<TypingTarget*, 3> ImageTarget{};
    std::array<TypingEdit*, 3> RichEditInput{};

    std::array<QByteArray, 3> PageLines;
    QByteArray ReferenceText;
    QByteArray text; // the source text in GBK

protected:
    void setArticle(const QString& article) override;
    void keyPressed(const QKeyEvent& key) override;
    // Committed text, from a key or the input method, into the current line and on.
    void typeText(const QString& committed) override;
    void composing(const QInputMethodEvent& im) override;

private:
    void NewPage();
    void backspace();
    // The change handler of the current line.
    void RichEditInputChange();
    void RichEditInputEnter();
    void nextLine();
    void previousLine();
};

} // namespace client
