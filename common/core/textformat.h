// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

namespace core {

// A number in its shortest decimal form: 90, 85.5, 0.
QString numberText(double v);
// How every reader sees a database value: NULL as empty, numbers shortest, the rest as text.
QString valueText(const QVariant& v);

} // namespace core
