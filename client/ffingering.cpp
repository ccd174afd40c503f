// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffingering.h"

#include "gui/fonts.h"
#include "typingedit.h"
#include "typingtarget.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace client {

namespace {

constexpr int kCell = 12;

TypingWindow::Look english()
{
    return {
        .test = typing::Test::English,
        .name = u"Ffingering"_s,
        .title = u"英文打字测试"_s,
        .background = QColor(156, 211, 233),
        .panelName = u"PanelMain"_s,
        .panel = QSize(712, 511),
        .saving = QRect(56, 190, 600, 130),
        .noTime =
            u"英文打字的考试时间没有设置好（应为大于0的整数分钟），不能开始考试，请告诉老师。"_s,
        .noText = u"没有找到这次考试的英文打字文本，不能开始考试，请告诉老师。"_s,
        .countUnit = u" 键"_s,
        .percentUnit = u" %"_s,
        .speedUnit = u" 键/分钟"_s,
        .timeUp = u" 时间到!  你英文打字分数为：  "_s,
        .caption = u"英文打字"_s,
    };
}

} // namespace

Ffingering::Ffingering(ClientContext& context, TypingHost host, QWidget* parent)
    : TypingWindow(english(), context, host, parent), PanelMain(panel())
{
    const QFont cells = gui::monoCjkFont(24);
    for (int j = 0; j < 5; ++j) {
        const int y = 76 + j * 86;
        ImageLine[j] = new TypingTarget(QSize(600, 24), kCell, 0, 24, 19, cells, PanelMain);
        ImageLine[j]->setObjectName(QStringLiteral("ImageLine%1").arg(j + 1));
        ImageLine[j]->move(56, y);
        EditLine[j] = new TypingEdit(PanelMain);
        EditLine[j]->setObjectName(QStringLiteral("EditLine%1").arg(j + 1));
        EditLine[j]->setGeometry(51, y + 28, 610, 32);
        EditLine[j]->setFont(cells);
        EditLine[j]->setMaxLength(typing::kEnglishLine);
        EditLine[j]->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    }
    setLines(ImageLine, EditLine);
}

typing::Event::Kind Ffingering::keyKind(const QKeyEvent& key) const
{
    using K = typing::Event::Kind;
    const Qt::KeyboardModifiers mods = key.modifiers();
    if (key.key() == Qt::Key_Backspace && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        return K::Backspace;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return K::Enter;
    if (typing::typesText(mods))
        return K::Key;
    return K::Other; // caret moves, Delete, Tab, paste, undo: discarded
}

void Ffingering::pageShown(const typing::Session& session)
{
    for (int j = 0; j < 5; ++j)
        PageLines[j] = session.englishTarget(j);
    EditLine[0]->setFocus();
}

} // namespace client
