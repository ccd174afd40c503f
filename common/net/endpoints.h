// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace net {

// One exam service a station may speak to.
struct Endpoint
{
    QString host;
    quint16 port = 0;
    bool operator==(const Endpoint&) const = default;
};

constexpr quint16 kDefaultPort = 8517;

// "host:port" entries separated by commas, in the order to try them; a missing port is the
// service's default, an IPv6 address is written in brackets ("[fd00::5]:8517"). Entries that
// cannot be read are left out.
QList<Endpoint> parseEndpoints(const QString& text);

// "host:port" for messages, brackets kept around an IPv6 address.
QString toText(const Endpoint& e);

} // namespace net
