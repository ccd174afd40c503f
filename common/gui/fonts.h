// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace gui {

// "宋体" when the machine has it, else Noto Sans CJK SC.
QFont songFont(int pixelSize);
// Fixed cells of the typing tests: half-width Latin, full-width Chinese.
QFont monoCjkFont(int pixelSize);

} // namespace gui
