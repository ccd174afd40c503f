// SPDX-License-Identifier: GPL-3.0-or-later
// A classroom's network setting: what it accepts and which stations it lets in.
#include "core/network.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_Network : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void allowed_data();
    void allowed();
};

void tst_Network::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("networks"); // -1: refused
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("blanks") << u"  "_s << 0;
    QTest::newRow("one") << u"192.168.3.0/24"_s << 1;
    QTest::newRow("two, with blanks") << u" 192.168.3.0/24 , 10.0.0.0/8 "_s << 2;
    QTest::newRow("IPv6") << u"2001:db8:3::/64"_s << 1;
    QTest::newRow("IPv4 and IPv6") << u"192.168.3.0/24,fd00::/8"_s << 2;
    QTest::newRow("one computer") << u"192.168.3.7/32"_s << 1;
    QTest::newRow("host bits set") << u"192.168.3.7/24"_s << 1;
    QTest::newRow("IPv4-mapped") << u"::ffff:192.168.3.0/120"_s << 1;
    QTest::newRow("no prefix") << u"192.168.3.0"_s << -1;
    QTest::newRow("prefix too long") << u"192.168.3.0/33"_s << -1;
    QTest::newRow("IPv6 prefix too long") << u"fd00::/129"_s << -1;
    QTest::newRow("netmask") << u"192.168.3.0/255.255.255.0"_s << -1;
    QTest::newRow("short address") << u"192.168.3/24"_s << -1;
    QTest::newRow("octet too big") << u"192.168.300.0/24"_s << -1;
    QTest::newRow("negative prefix") << u"192.168.3.0/-1"_s << -1;
    QTest::newRow("a name") << u"lab3.school/24"_s << -1;
    QTest::newRow("trailing comma") << u"192.168.3.0/24,"_s << -1;
    QTest::newRow("semicolon") << u"192.168.3.0/24;10.0.0.0/8"_s << -1;
    QTest::newRow("a range") << u"192.168.3.1-192.168.3.60"_s << -1;
    QTest::newRow("scope") << u"fe80::1%eth0/64"_s << -1;
    QTest::newRow("full-width slash") << u"192.168.3.0／24"_s << -1;
}

void tst_Network::parse()
{
    QFETCH(QString, text);
    QFETCH(int, networks);
    const auto parsed = core::parseNetworks(text);
    QCOMPARE(parsed.has_value(), networks >= 0);
    if (parsed)
        QCOMPARE(parsed->size(), networks);
}

void tst_Network::allowed_data()
{
    QTest::addColumn<QString>("networks");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no network: anyone") << QString() << u"203.0.113.9"_s << true;
    QTest::newRow("inside") << u"192.168.3.0/24"_s << u"192.168.3.7"_s << true;
    QTest::newRow("outside") << u"192.168.3.0/24"_s << u"192.168.4.7"_s << false;
    QTest::newRow("IPv4-mapped peer inside")
        << u"192.168.3.0/24"_s << u"::ffff:192.168.3.7"_s << true;
    QTest::newRow("IPv4-mapped peer outside")
        << u"192.168.3.0/24"_s << u"::ffff:192.168.4.7"_s << false;
    QTest::newRow("IPv4 peer, IPv4-mapped network")
        << u"::ffff:192.168.3.0/120"_s << u"192.168.3.7"_s << true;
    QTest::newRow("second network")
        << u"10.1.0.0/16, 192.168.3.0/24"_s << u"192.168.3.250"_s << true;
    QTest::newRow("IPv6 inside") << u"2001:db8:3::/64"_s << u"2001:db8:3::42"_s << true;
    QTest::newRow("IPv6 outside") << u"2001:db8:3::/64"_s << u"2001:db8:4::42"_s << false;
    QTest::newRow("IPv4 peer, IPv6 network") << u"2001:db8:3::/64"_s << u"192.168.3.7"_s << false;
    QTest::newRow("loopback is not the lab") << u"192.168.3.0/24"_s << u"127.0.0.1"_s << false;
    QTest::newRow("no address") << u"192.168.3.0/24"_s << QString() << false;
    QTest::newRow("bad setting lets nobody in") << u"192.168.3.0"_s << u"192.168.3.0"_s << false;
}

void tst_Network::allowed()
{
    QFETCH(QString, networks);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    QCOMPARE(core::addressAllowed(QHostAddress(peer), networks), allowed);
}

QTEST_GUILESS_MAIN(tst_Network)
#include "tst_network.moc"
