// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace core {

// A classroom's network setting: IPv4 or IPv6 networks in CIDR form, separated by commas
// ("192.168.3.0/24, 2001:db8:3::/64"). Blank text is no network: an empty list. nullopt for
// anything else that is not that form. An IPv4-mapped IPv6 network comes back as IPv4.
std::optional<QList<QPair<QHostAddress, int>>> parseNetworks(const QString& text);

// Whether a station at `peer` may speak for a classroom whose setting is `networks`: always
// when it is blank, otherwise when the peer lies in one of them (an IPv4-mapped IPv6 peer as
// its IPv4 address). Text that does not parse allows nobody.
bool addressAllowed(const QHostAddress& peer, const QString& networks);

} // namespace core
