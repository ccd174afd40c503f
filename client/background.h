// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>

namespace client {

// The picture behind the main window, drawn for the size it fills: a light sky with a desk
// computer in outline on the right, quiet enough for black labels on the left.
QImage background(const QSize& size);

} // namespace client
