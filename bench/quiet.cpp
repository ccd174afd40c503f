// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every benchmark that shows windows: the offscreen platform warns each time a
// window's size limits change, and benchmarks print their figures, nothing else.
#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previous = nullptr;

void dropSizeHintWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg &&
        text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    previous(type, context, text);
}

// Before main, so the first window of a benchmark is covered too.
const bool installed = [] {
    previous = qInstallMessageHandler(dropSizeHintWarning);
    return true;
}();

} // namespace
