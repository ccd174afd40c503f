// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

class QTextEdit;

namespace gui {

// "宋体" when the machine has it, else a Song (serif) face of simplified Chinese, else Noto
// Sans CJK SC.
QFont songFont(int pixelSize);
// The family songFont() resolves to on this machine.
QString songFamily();
// Fixed cells of the typing tests: half-width Latin, full-width Chinese.
QFont monoCjkFont(int pixelSize);

// The distance between lines that "宋体" keeps where the windows were laid out: 22 px at 19 px.
// The CJK faces of other systems set lines wider (about 28 px at 19 px), so a box sized for
// a number of lines shows fewer of them unless it keeps this distance.
int songLineHeight(int pixelSize);
// Replaces the box's text and sets every line of it `lineHeight` pixels apart.
void setTextWithLineHeight(QTextEdit* box, const QString& plainText, int lineHeight);

} // namespace gui
