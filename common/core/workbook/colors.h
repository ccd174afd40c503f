// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace core {

// A colour as a workbook states it, before it is reduced to RRGGBB.
struct ColorSpec
{
    enum Kind { None, Auto, Rgb, Indexed, Theme };
    Kind kind = None;
    quint32 rgb = 0; // Rgb: 0xRRGGBB
    int index = 0;   // Indexed or Theme
    double tint = 0;
};

// The colours a workbook's own parts define: its theme and its indexed palette.
struct ColorContext
{
    QList<quint32> theme;   // in theme-index order: lt1, dk1, lt2, dk2, accent1..6, hlink, folHlink
    QList<quint32> indexed; // <indexedColors> of styles.xml; empty means the standard palette
};

// The default Office theme, for files without a theme part.
QList<quint32> defaultThemeColors();
// Reads xl/theme/theme1.xml; the default theme when the part cannot be read.
QList<quint32> parseThemeColors(const QByteArray& bytes);
// Parses "FFRRGGBB" or "RRGGBB"; the alpha byte is dropped.
bool parseRgb(QStringView text, quint32* rgb);
// Applies an Office tint (-1..1) in HLS space.
quint32 applyTint(quint32 rgb, double tint);
// The colour as "RRGGBB" in upper case. No colour and `auto` are black.
QString resolveColor(const ColorSpec& c, const ColorContext& ctx);

} // namespace core
