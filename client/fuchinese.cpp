// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuchinese.h"

#include "gui/fonts.h"
#include "typingedit.h"
#include "typingtarget.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace client {

namespace {

// Sets up the Chinese typing window and tells the shared TypingWindow how to treat its keys and
// pages. The constructor passes chinese() to the base, builds three pairs of target line and input
// line on the panel and hands both arrays to setLines(). After that keyKind() sorts the key
// presses, and pageShown() copies the session's target lines and returns the focus to the first
// input.
constexpr int kCell = 21;

TypingWindow::Look chinese()
{
    return {
        .test = typing::Test::Chinese,
        .name = u"FUChinese"_s,
        .title = u"中文打字"_s,
        .background = QColor(71, 166, 243),
        .panelName = u"Panelmain"_s,
        .panel = QSize(769, 482),
        .saving = QRect(50, 170, 670, 130),
        .noTime =
            u"中文打字的考试时间没有设置好（应为大于0的整数分钟），不能开始考试，请告诉老师。"_s,
        .noText = u"没有找到这次考试的中文打字文本，不能开始考试，请告诉老师。"_s,
        .countUnit = u" 字"_s,
        .percentUnit = u"%"_s,
        .speedUnit = u" 字/分钟"_s,
        .timeUp = u"间到!  你中文打字分数为：  "_s,
        .caption = u"中文打字"_s,
    };
}

bool plainBackspace(const QKeyEvent& key)
{
    // Shift is not in the mask, so Shift+Backspace still counts as plain.
    return key.key() == Qt::Key_Backspace &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

FUChinese::FUChinese(ClientContext& context, TypingHost host, QWidget* parent)
    : TypingWindow(chinese(), context, host, parent), Panelmain(panel())
{
    const QFont cells = gui::monoCjkFont(21);
    for (int j = 0; j < 3; ++j) {
        // The rows start at 90, 210 and 330. Each input sits 42 below its target, so the last one
        // ends at 330 + 42 + 29 = 401, within the panel's height of 482.
        const int y = 90 + j * 120;
        ImageTarget[j] = new TypingTarget(QSize(670, 35), kCell, 2, 26, 20, cells, Panelmain);
        ImageTarget[j]->setObjectName(QStringLiteral("ImageTarget%1").arg(j + 1));
        ImageTarget[j]->move(50, y);
        RichEditInput[j] = new TypingEdit(Panelmain);
        RichEditInput[j]->setObjectName(QStringLiteral("RichEditInput%1").arg(j + 1));
        RichEditInput[j]->setGeometry(45, y + 42, 680, 29);
        RichEditInput[j]->setFont(cells);
        RichEditInput[j]->setMaxLength(typing::kChineseLine);
    }
    setLines(ImageTarget, RichEditInput);
}

typing::Event::Kind FUChinese::keyKind(const QKeyEvent& key) const
{
    using K = typing::Event::Kind;
    // Tested before typesText(), so that a plain Backspace is never reported as an ordinary key.
    if (plainBackspace(key))
        return K::Backspace;
    // The key's own action is discarded; the character it makes still reaches the line.
    if (typing::typesText(key.modifiers()))
        return K::Key;
    return K::Other; // it still starts the clock
}

void FUChinese::pageShown(const typing::Session& session)
{
    for (int j = 0; j < 3; ++j)
        PageLines[j] = session.chineseTarget(j);
    RichEditInput[0]->setFocus();
}

} // namespace client
