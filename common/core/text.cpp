// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"

#include <QStringEncoder>

namespace core {

int gbkLength(const QString& text)
{
    QStringEncoder gbk("GBK");
    if (!gbk.isValid())
        return int(text.toUtf8().size());
    return int(QByteArray(gbk.encode(text)).size());
}

bool parseWholeNumber(const QString& text, int* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!t.at(i).isDigit() && !(i == 0 && (t.at(i) == u'-' || t.at(i) == u'+')))
            return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

} // namespace core
