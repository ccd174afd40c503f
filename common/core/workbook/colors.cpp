// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/colors.h"

#include "core/workbook/xmlutil.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// The standard palette of indexed colours 0..63 (ECMA-376 part 1, 18.8.27).
const quint32 kStandardPalette[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Reduces the colours of a workbook to RRGGBB text. resolveColor picks a base colour by its kind,
// from the context's lists or the built-in ones, and applyTint lightens or darkens it. The tint
// changes lightness alone, so the colour is taken apart into hue, saturation and lightness, and
// hueToRgb rebuilds one channel at a time: it wraps the hue into 0..1, then climbs from m1 to m2,
// stays, falls back and stays.
double hueToRgb(double m1, double m2, double h)
{
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    if (h < 1.0 / 6)
        return m1 + (m2 - m1) * h * 6;
    if (h < 0.5)
        return m2;
    if (h < 2.0 / 3)
        return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

} // namespace

QList<quint32> defaultThemeColors()
{
    return {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
            0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
}

bool parseRgb(QStringView text, quint32* rgb)
{
    if (text.size() != 6 && text.size() != 8)
        return false;
    bool ok = false;
    const quint32 v = text.right(6).toUInt(&ok, 16);
    if (ok)
        *rgb = v;
    return ok;
}

QList<quint32> parseThemeColors(const QByteArray& bytes)
{
    // The XML lists dk1, lt1, dk2, lt2; theme indexes swap each pair.
    static const char* const order[] = {"lt1",     "dk1",     "lt2",     "dk2",
                                        "accent1", "accent2", "accent3", "accent4",
                                        "accent5", "accent6", "hlink",   "folHlink"};
    QList<quint32> colors = defaultThemeColors();
    QXmlStreamReader r(bytes);
    QHash<QString, quint32> found;
    bool inScheme = false;
    QString slot;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::EndElement &&
            xml::isElement(r, xml::Ns::Drawing, QLatin1StringView("clrScheme"))) {
            break; // only the first colour scheme counts
        }
        if (token != QXmlStreamReader::StartElement ||
            xml::nsOf(r.namespaceUri()) != xml::Ns::Drawing)
            continue;
        if (r.name() == QLatin1StringView("clrScheme")) {
            inScheme = true;
        } else if (inScheme && r.name() == QLatin1StringView("srgbClr")) {
            quint32 rgb;
            if (!slot.isEmpty() && parseRgb(xml::attr(r, QLatin1StringView("val")), &rgb))
                found.insert(slot, rgb);
        } else if (inScheme && r.name() == QLatin1StringView("sysClr")) {
            // For a system colour val holds a name, so the RGB value is taken from lastClr, the
            // colour last shown for it.
            quint32 rgb;
            if (!slot.isEmpty() && parseRgb(xml::attr(r, QLatin1StringView("lastClr")), &rgb))
                found.insert(slot, rgb);
        } else if (inScheme) {
            // An element that is not a colour names the slot for the colour inside it: with sysClr
            // lastClr="000000" inside dk1, slot is "dk1" when the colour arrives and found gets
            // 0x000000 under that name.
            slot = r.name().toString();
        }
    }
    // Broken XML gives the defaults alone, not a mixture with what was found so far. An error
    // after the end of the scheme is not met, since the loop has already stopped.
    if (r.hasError())
        return colors;
    // A slot the scheme leaves out keeps its default colour.
    for (int i = 0; i < 12; ++i) {
        const auto it = found.constFind(QLatin1StringView(order[i]));
        if (it != found.constEnd())
            colors[i] = *it;
    }
    return colors;
}

quint32 applyTint(quint32 rgb, double tint)
{
    // NaN has to be caught here, because clamp would let it through to the arithmetic.
    if (tint == 0 || !std::isfinite(tint))
        return rgb;
    tint = std::clamp(tint, -1.0, 1.0);
    const double r = ((rgb >> 16) & 0xFF) / 255.0;
    const double g = ((rgb >> 8) & 0xFF) / 255.0;
    const double b = (rgb & 0xFF) / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    double h = 0, s = 0, l = (mx + mn) / 2;
    if (mx != mn) {
        const double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // The hue is counted in sixths of the circle, starting from the strongest channel. The
        // added 6 keeps it from going negative when that is red and blue exceeds green.
        if (mx == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    // A negative tint scales lightness towards 0, a positive one moves it towards 1. Pure red has
    // l 0.5 and s 1; tint 0.5 makes l 0.75, hence m2 1 and m1 0.5 below, and the result is FF8080.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    double r2 = l, g2 = l, b2 = l;
    // Greys have no saturation, so all three channels stay at the lightness: black with tint 0.5
    // becomes 808080.
    if (s != 0) {
        const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
        const double m1 = 2 * l - m2;
        r2 = hueToRgb(m1, m2, h + 1.0 / 3);
        g2 = hueToRgb(m1, m2, h);
        b2 = hueToRgb(m1, m2, h - 1.0 / 3);
    }
    auto byte = [](double v) { return quint32(std::clamp(std::lround(v * 255), 0l, 255l)); };
    return (byte(r2) << 16) | (byte(g2) << 8) | byte(b2);
}

QString resolveColor(const ColorSpec& c, const ColorContext& ctx)
{
    quint32 rgb = 0;
    switch (c.kind) {
    case ColorSpec::None:
    case ColorSpec::Auto:
        break;
    case ColorSpec::Rgb:
        rgb = c.rgb;
        break;
    case ColorSpec::Indexed:
        // The workbook's own palette comes first, and an index beyond its end falls back to the
        // standard one: with ten own entries, index 12 gives 0x0000FF. Index 64 and others without
        // an entry stay black.
        if (c.index >= 0 && c.index < ctx.indexed.size())
            rgb = ctx.indexed[c.index];
        else if (c.index >= 0 && c.index < 64)
            rgb = kStandardPalette[c.index];
        else if (c.index == 65) // system background
            rgb = 0xFFFFFF;
        break;
    case ColorSpec::Theme: {
        // The conditional produces a temporary list, which the const reference keeps alive to the
        // end of this block.
        const QList<quint32>& theme = ctx.theme.isEmpty() ? defaultThemeColors() : ctx.theme;
        if (c.index >= 0 && c.index < theme.size())
            rgb = theme[c.index];
        break;
    }
    }
    // None and Auto skip the tint and so stay black even if one is set.
    if (c.kind != ColorSpec::None && c.kind != ColorSpec::Auto)
        rgb = applyTint(rgb, c.tint);
    // Leading zeros are needed for a fixed six digits: 0xFF becomes "0000FF".
    return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace core
