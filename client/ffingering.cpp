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

void Ffingering::setArticle(const QString& article)
{
    Memotext = typing::sourceText(article);
    NewPage();
}

void Ffingering::NewPage()
{
    beginPage();
    for (int j = 0; j < 5; ++j)
        PageLines[j] = typing::englishLine(Memotext, LineCursor + j);
    LineCursor += 4; // each page begins with the last line of the one before
    for (int j = 0; j < 5; ++j) {
        QStringList cells;
        for (const QChar c : PageLines[j])
            cells.append(QString(c));
        ImageLine[j]->drawCells(1, cells, typing::kUntyped);
    }
    EditLine[0]->setFocus();
}

void Ffingering::keyPressed(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    if (key.key() == Qt::Key_Backspace && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        EditLineKeyPress(QChar(8));
    else if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        EditLineKeyPress(QChar(13));
    else if (typing::typesText(mods))
        typeText(key.text());
    // Everything else (caret moves, Delete, Tab, paste, undo) is discarded.
}

void Ffingering::typeText(const QString& text)
{
    for (const QChar c : text) {
        if (m_finished)
            return;
        if (c.unicode() > 150) {
            // A byte of a Chinese or full-width character in the original code page.
            refuseWhileRunning(QStringLiteral(",不能输入中文或全角符号"));
            return;
        }
        if (c.isPrint())
            EditLineKeyPress(c);
    }
}

void Ffingering::EditLineKeyPress(QChar key)
{
    if (m_finished)
        return;
    TypingEdit* line = EditLine[m_line - 1];
    if (m_line == 1)
        startClock();
    if (key == QChar(13))
        return;
    if (key == QChar(8)) {
        const QString text = line->text();
        if (!text.isEmpty()) {
            const int p = int(text.size()) + 1;
            const QString& target = PageLines[m_line - 1];
            if (typing::englishMatches(target, p - 1, text.at(p - 2)))
                --RightCount;
            else
                --WrongCount;
            ImageLine[m_line - 1]->drawCell(p - 1, target.mid(p - 2, 1), typing::kUntyped);
            line->end(false);
            line->backspace();
            showCounts();
        }
        if (m_line > 1 && line->text().isEmpty())
            moveToLine(m_line - 1);
        return;
    }
    if (line->text().size() >= typing::kEnglishLine) {
        // Back in a full line to correct its end: the next character belongs to the next line.
        nextLine();
        EditLineKeyPress(key);
        return;
    }
    const int p = int(line->text().size()) + 1;
    const QString& target = PageLines[m_line - 1];
    const bool right = typing::englishMatches(target, p, key);
    (right ? RightCount : WrongCount) += 1;
    ImageLine[m_line - 1]->drawCell(p, target.mid(p - 1, 1),
                                    right ? typing::kRight : typing::kWrong);
    line->end(false);
    line->insert(QString(key));
    showCounts();
    if (WrongCount > typing::kEnglishCheat) {
        caught();
        return;
    }
    if (line->text().size() >= typing::kEnglishLine)
        nextLine();
}

void Ffingering::nextLine()
{
    moveToLine(m_line % 5 + 1);
    if (m_line == 1)
        NewPage();
}

} // namespace client
