// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QProgressBar;
class QWidget;

namespace gui {

// The end of an export: `write` saves the file while the window is disabled and `bar` counts
// its `rows`; then the box tells the outcome, "数据已经成功保存" only for a file that was written.
using ExportWrite =
    std::function<bool(const std::function<void(int)>& progress, QString* error)>;
bool saveExport(QWidget* window, QProgressBar* bar, qsizetype rows, const ExportWrite& write);

} // namespace gui
