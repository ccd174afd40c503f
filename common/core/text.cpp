// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"

#include "core/perthread.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace core {

namespace {
// Converts text to and from GBK bytes and reads whole numbers. Both directions try Qt's codec
// first, held per thread, then the system's code page on Windows, and end with UTF-8. haveGbk asks
// about the first two routes only, while gbkLength measures whatever toGbk returns, so without GBK
// it counts UTF-8 bytes.
struct GbkEncoder
{
    QStringEncoder codec{"GBK", QStringConverter::Flag::Stateless};
};
struct GbkDecoder
{
    QStringDecoder codec{"GBK", QStringConverter::Flag::Stateless};
};
#ifdef Q_OS_WIN
constexpr UINT kGbkCodePage = 936;
#endif
} // namespace

QByteArray toGbk(const QString& text)
{
    // Opening the codec costs more than converting a line; a stateless one can be kept.
    QStringEncoder& gbk = perThread<GbkEncoder>().codec;
    if (gbk.isValid())
        return gbk.encode(text);
#ifdef Q_OS_WIN
    // The Windows conversion treats a length of 0 as an error, so empty text is answered before
    // it.
    if (text.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    // With no output buffer the call only returns the number of bytes needed. The length is given
    // explicitly, so no closing zero is counted or written.
    const int n =
        WideCharToMultiByte(kGbkCodePage, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        QByteArray out(n, Qt::Uninitialized);
        WideCharToMultiByte(kGbkCodePage, 0, wide, int(text.size()), out.data(), n, nullptr,
                            nullptr);
        return out;
    }
#endif
    return text.toUtf8();
}

QString fromGbk(const QByteArray& bytes)
{
    QStringDecoder& gbk = perThread<GbkDecoder>().codec;
    if (gbk.isValid())
        return gbk.decode(bytes);
#ifdef Q_OS_WIN
    if (bytes.isEmpty())
        return {};
    const int n =
        MultiByteToWideChar(kGbkCodePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (n > 0) {
        QString out(n, Qt::Uninitialized);
        MultiByteToWideChar(kGbkCodePage, 0, bytes.constData(), int(bytes.size()),
                            reinterpret_cast<wchar_t*>(out.data()), n);
        return out;
    }
#endif
    return QString::fromUtf8(bytes);
}

bool haveGbk()
{
    if (perThread<GbkEncoder>().codec.isValid())
        return true;
#ifdef Q_OS_WIN
    return IsValidCodePage(kGbkCodePage);
#else
    return false;
#endif
}

int gbkLength(const QString& text)
{
    return int(toGbk(text).size());
}

bool parseWholeNumber(const QString& text, int* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // A sign is accepted in first place only: "-3" goes on, "3-" stops here. A lone "-" gets
    // through the loop and is refused by toInt.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!t.at(i).isDigit() && !(i == 0 && (t.at(i) == u'-' || t.at(i) == u'+')))
            return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    // *value keeps what it held when the text is refused. 2147483648 is all digits but one too
    // large for an int, so it ends here with false.
    if (ok)
        *value = v;
    return ok;
}

} // namespace core
