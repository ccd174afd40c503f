// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/textformat.h"

#include <QLocale>

#include <cmath>

namespace core {

// Turns numbers and database values into text. valueText sends doubles and floats through
// numberText, which writes plain decimals without an exponent, and leaves the other types to their
// own conversions.
QString numberText(double v)
{
    if (v == 0.0)
        return QStringLiteral("0"); // no "-0"
    // Infinity and NaN have no decimal digits and come out as words such as "inf".
    if (!std::isfinite(v))
        return QString::number(v);
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

QString valueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

} // namespace core
