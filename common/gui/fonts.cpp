// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace gui {

namespace {

QFont firstInstalled(const QStringList& families, int pixelSize)
{
    const QStringList installed = QFontDatabase::families();
    QFont f;
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            f.setFamily(family);
            break;
        }
    }
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace

QFont songFont(int pixelSize)
{
    return firstInstalled(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")},
        pixelSize);
}

QFont monoCjkFont(int pixelSize)
{
    return firstInstalled({QStringLiteral("Noto Sans Mono CJK SC")}, pixelSize);
}

} // namespace gui
