// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMdiArea>

namespace client {

// The client's desk: the frame's labels and buttons lie on its background, under the test
// windows. Screen readers and UI automation reach them through it, which a plain QMdiArea does
// not allow: its accessible children are its test windows alone.
class FrameArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit FrameArea(QWidget* parent = nullptr);
};

} // namespace client
