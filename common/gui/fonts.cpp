// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <cmath>

namespace gui {

namespace {

// Picks fonts for Chinese text from those installed and sets text at a fixed line distance.
// songFamily() and monoCjkFont() each give firstInstalled() a list in order of preference;
// withFamily() then builds the font, keeping the default family when nothing matched but still
// applying the pixel size.
QString firstInstalled(const QStringList& families)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return {};
}

QFont withFamily(const QString& family, int pixelSize)
{
    QFont f;
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace

// Looked up once and kept, so a font added while the program runs is not noticed. Empty when none
// of the faces is installed.
QString songFamily()
{
    // The serif faces before the sans one: the windows were drawn in a Song face.
    static const QString family = firstInstalled({
        QStringLiteral("宋体"),
        QStringLiteral("SimSun"),
        QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Source Han Serif SC"),
        QStringLiteral("AR PL UMing CN"),
        QStringLiteral("AR PL SungtiL GB"),
        QStringLiteral("Noto Sans CJK SC"),
    });
    return family;
}

QFont songFont(int pixelSize)
{
    return withFamily(songFamily(), pixelSize);
}

QFont monoCjkFont(int pixelSize)
{
    return withFamily(firstInstalled({QStringLiteral("Noto Sans Mono CJK SC")}), pixelSize);
}

int songLineHeight(int pixelSize)
{
    // Scales the 22:19 ratio and rounds: 19 px gives 22, and 21 px gives 24 (from 24.3).
    return int(std::lround(pixelSize * 22.0 / 19.0));
}

void setTextWithLineHeight(QTextEdit* box, const QString& plainText, int lineHeight)
{
    box->setPlainText(plainText);
    QTextBlockFormat lines;
    lines.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor all(box->document());
    all.select(QTextCursor::Document);
    // Merged after the text is set, so that it covers the new blocks; only the line height is set
    // in the format, so other block properties stay.
    all.mergeBlockFormat(lines);
}

} // namespace gui
