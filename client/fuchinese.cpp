// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuchinese.h"

#include "gui/fonts.h"
#include "typingedit.h"
#include "typingtarget.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace client {

namespace {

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
    return key.key() == Qt::Key_Backspace &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

FUChinese::FUChinese(ClientContext& context, TypingHost host, QWidget* parent)
    : TypingWindow(chinese(), context, host, parent), Panelmain(panel())
{
    const QFont cells = gui::monoCjkFont(21);
    for (int j = 0; j < 3; ++j) {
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

void FUChinese::setArticle(const QString& article)
{
    RichEditInput[0]->setFocus();
    text = typing::toGbk(typing::sourceText(article));
    NewPage();
}

void FUChinese::NewPage()
{
    beginPage();
    for (int j = 0; j < 3; ++j)
        PageLines[j] = typing::chineseLine(text, LineCursor + j);
    LineCursor += 3;
    for (int j = 0; j < 3; ++j) {
        QStringList cells;
        for (int k = 1; 2 * k - 1 <= PageLines[j].size(); ++k)
            cells.append(typing::chineseCell(PageLines[j], k));
        ImageTarget[j]->drawCells(1, cells, typing::kUntyped);
    }
    ReferenceText.clear();
}

void FUChinese::keyPressed(const QKeyEvent& key)
{
    startClock();
    if (plainBackspace(key)) {
        backspace();
    } else if (typing::typesText(key.modifiers())) {
        // The key's own action is discarded; the character it makes still reaches the line.
        QString printable;
        for (const QChar c : key.text())
            if (c.isPrint())
                printable.append(c);
        typeText(printable);
    }
}

void FUChinese::composing(const QInputMethodEvent& im)
{
    if (!im.preeditString().isEmpty() || !im.commitString().isEmpty())
        startClock(); // composing begins with a key the input method took
}

void FUChinese::typeText(const QString& committed)
{
    QString rest = committed;
    while (!rest.isEmpty() && !m_finished) {
        const int line = m_line;
        TypingEdit* edit = RichEditInput[line - 1];
        const int used = int(typing::toGbk(edit->text()).size());
        const int n = typing::fittingChars(rest, typing::kChineseLine - used);
        if (n > 0) {
            edit->end(false);
            edit->insert(rest.left(n));
            rest.remove(0, n);
            RichEditInputChange();
        } else if (used == 0) {
            return; // nothing could ever hold it
        }
        // What does not fit goes on in the next line.
        if (!rest.isEmpty() && !m_finished && m_line == line)
            nextLine();
    }
}

void FUChinese::backspace()
{
    if (m_finished)
        return;
    TypingEdit* edit = RichEditInput[m_line - 1];
    if (!edit->text().isEmpty()) {
        edit->end(false);
        edit->backspace();
        RichEditInputChange();
        if (m_finished)
            return;
    }
    if (m_line > 1 && edit->text().isEmpty())
        previousLine();
}

void FUChinese::RichEditInputChange()
{
    TypingEdit* edit = RichEditInput[m_line - 1];
    const QByteArray now = typing::toGbk(edit->text());
    const QByteArray& target = PageLines[m_line - 1];
    const typing::Change c = typing::judgeChange(ReferenceText, now, target);
    if (!c.ignored) {
        RightCount += c.right;
        WrongCount += c.wrong;
        for (const typing::Change::Cell& cell : c.cells)
            ImageTarget[m_line - 1]->drawCell(cell.cell, typing::chineseCell(target, cell.cell),
                                              cell.colour);
        ReferenceText = now;
        showCounts();
        if (WrongCount > typing::kChineseCheat) {
            caught();
            return;
        }
    }
    if (now.size() > typing::kChineseLine - 1)
        nextLine();
}

void FUChinese::RichEditInputEnter()
{
    ReferenceText = typing::toGbk(RichEditInput[m_line - 1]->text());
}

void FUChinese::nextLine()
{
    if (m_line == 3)
        NewPage();
    moveToLine(m_line % 3 + 1);
    RichEditInputEnter();
}

void FUChinese::previousLine()
{
    moveToLine(m_line - 1);
    RichEditInputEnter();
}

} // namespace client
