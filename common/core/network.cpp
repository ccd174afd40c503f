// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/network.h"

#include <QRegularExpression>

namespace core {

namespace {

// An IPv4-mapped IPv6 address as the IPv4 address it carries; any other as it is.
QHostAddress plain(const QHostAddress& a)
{
    // A dual-stack socket may report an IPv4 peer in mapped form; toIPv4Address() sets the flag
    // only where the address really carries an IPv4 one.
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 v4 = a.toIPv4Address(&mapped);
        if (mapped)
            return QHostAddress(v4);
    }
    QHostAddress out = a;
    out.setScopeId(QString());
    return out;
}

std::optional<QPair<QHostAddress, int>> parseNetwork(const QString& piece)
{
    // Strict on purpose: Qt also reads "10.1/8" or a netmask, which a teacher would not
    // recognise when the console shows the setting again.
    static const QRegularExpression ipv4(
        QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    static const QRegularExpression prefixDigits(QStringLiteral("^\\d{1,3}$"));
    const qsizetype slash = piece.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QString addressText = piece.left(slash).trimmed();
    const QString prefixText = piece.mid(slash + 1).trimmed();
    const bool v4 = ipv4.match(addressText).hasMatch();
    // The colon is required because the IPv6 pattern alone would also let "10.1" through.
    if (!v4 && !(addressText.contains(u':') && ipv6.match(addressText).hasMatch()))
        return std::nullopt;
    // At most three digits, so toInt() below can neither overflow nor give a negative prefix.
    if (!prefixDigits.match(prefixText).hasMatch())
        return std::nullopt;
    // The patterns check the shape only; a number such as 300 in an IPv4 address passes them and
    // ends here as a null address.
    const QHostAddress address(addressText);
    const int prefix = prefixText.toInt();
    if (address.isNull())
        return std::nullopt;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return prefix <= 32 ? std::optional(qMakePair(address, prefix)) : std::nullopt;
    if (prefix > 128)
        return std::nullopt;
    const QHostAddress asV4 = plain(address);
    if (asV4.protocol() == QAbstractSocket::IPv4Protocol)
        return prefix >= 96 ? std::optional(qMakePair(asV4, prefix - 96)) : std::nullopt;
    return qMakePair(address, prefix);
}

} // namespace

std::optional<QList<QPair<QHostAddress, int>>> parseNetworks(const QString& text)
{
    QList<QPair<QHostAddress, int>> out;
    if (text.trimmed().isEmpty())
        return out;
    // One bad piece rejects the whole text, and so does a trailing comma, which leaves an empty
    // piece without a slash.
    for (const QString& piece : text.split(u',')) {
        const std::optional<QPair<QHostAddress, int>> network = parseNetwork(piece.trimmed());
        if (!network)
            return std::nullopt;
        out.append(*network);
    }
    return out;
}

bool addressAllowed(const QHostAddress& peer, const QString& networks)
{
    const std::optional<QList<QPair<QHostAddress, int>>> parsed = parseNetworks(networks);
    // Keep this apart from the empty list below: a mistyped setting shuts everyone out, a blank
    // one lets everyone in.
    if (!parsed)
        return false;
    if (parsed->isEmpty())
        return true;
    // The peer is brought to the same form as the parsed networks, since isInSubnet() never
    // matches across IPv4 and IPv6.
    const QHostAddress station = plain(peer);
    for (const QPair<QHostAddress, int>& network : *parsed)
        if (station.isInSubnet(network))
            return true;
    return false;
}

} // namespace core
