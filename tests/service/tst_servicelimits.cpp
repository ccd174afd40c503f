// SPDX-License-Identifier: GPL-3.0-or-later
// What one address may ask of the service, on a clock the test turns.
#include "service/limits.h"

#include <QTest>

using namespace Qt::StringLiterals;
using service::AddressLimits;

class TestServiceLimits : public QObject
{
    Q_OBJECT

    qint64 m_now = 1000000;
    AddressLimits::Clock clock()
    {
        return [this] { return m_now; };
    }
    static service::Traffic traffic()
    {
        service::Traffic t;
        t.requestsPerSecond = 10;
        t.burst = 20;
        t.concurrentPerAddress = 4;
        t.maxConnections = 12;
        return t;
    }
    const QHostAddress a{u"192.168.3.21"_s};
    const QHostAddress b{u"192.168.3.22"_s};

    // Requests of `who` begun and ended at once, until the first refusal; how many went through.
    int burst(AddressLimits& limits, const QHostAddress& who, AddressLimits::Decision* refusal)
    {
        for (int n = 0; n < 1000; ++n) {
            const AddressLimits::Decision d = limits.beginRequest(who);
            if (!d.admitted) {
                *refusal = d;
                return n;
            }
            limits.endRequest(who);
        }
        return -1;
    }

private slots:
    void floodFromOneAddressLeavesAnotherAlone()
    {
        AddressLimits limits(traffic(), clock());
        AddressLimits::Decision refused;
        QCOMPARE(burst(limits, a, &refused), 20);
        QVERIFY(refused.retryAfterSeconds >= 1);
        // The other station's answer still goes through, however much the first one sends.
        QVERIFY(limits.beginRequest(b).admitted);
        limits.endRequest(b);
        QVERIFY(!limits.beginRequest(a).admitted);
        // The bucket refills at the rate: a second later ten more.
        m_now += 1000;
        QCOMPARE(burst(limits, a, &refused), 10);
        m_now += 100;
        QCOMPARE(burst(limits, a, &refused), 1);
    }

    // Many answers in one request are charged after it as that many requests.
    void chargeHoldsTheAddressTheLonger()
    {
        AddressLimits limits(traffic(), clock());
        QVERIFY(limits.beginRequest(a).admitted);
        limits.endRequest(a);
        limits.charge(a, 29); // 20 - 1 - 29: ten below empty
        const AddressLimits::Decision d = limits.beginRequest(a);
        QVERIFY(!d.admitted);
        QCOMPARE(d.retryAfterSeconds, 2); // eleven tokens at ten a second
        QVERIFY(limits.beginRequest(b).admitted);
        limits.endRequest(b);
        m_now += 2000;
        QVERIFY(limits.beginRequest(a).admitted);
    }

    void retryAfterCoversTheWait_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("seconds");
        QTest::newRow("20 per second") << 20.0 << 1;
        QTest::newRow("1 per second") << 1.0 << 1;
        QTest::newRow("one every 5 s") << 0.2 << 5;
    }
    void retryAfterCoversTheWait()
    {
        QFETCH(double, rate);
        QFETCH(int, seconds);
        service::Traffic t = traffic();
        t.requestsPerSecond = rate;
        t.burst = 1;
        AddressLimits limits(t, clock());
        QVERIFY(limits.beginRequest(a).admitted);
        limits.endRequest(a);
        const AddressLimits::Decision d = limits.beginRequest(a);
        QVERIFY(!d.admitted);
        QCOMPARE(d.retryAfterSeconds, seconds);
        m_now += qint64(seconds) * 1000;
        QVERIFY(limits.beginRequest(a).admitted);
    }

    void requestsAtOnceAreBounded()
    {
        AddressLimits limits(traffic(), clock());
        for (int i = 0; i < 4; ++i)
            QVERIFY(limits.beginRequest(a).admitted);
        const AddressLimits::Decision d = limits.beginRequest(a);
        QVERIFY(!d.admitted);
        QCOMPARE(d.retryAfterSeconds, 1);
        QVERIFY(limits.beginRequest(b).admitted);
        limits.endRequest(a);
        QVERIFY(limits.beginRequest(a).admitted);
        QCOMPARE(limits.requests(a), 4);
    }

    void connectionsAreBounded()
    {
        AddressLimits limits(traffic(), clock());
        const int perAddress = traffic().connectionsPerAddress();
        for (int i = 0; i < perAddress; ++i)
            QVERIFY(limits.openConnection(a).admitted);
        QVERIFY(!limits.openConnection(a).admitted);
        // The rest of all connections is left for the others, up to the total.
        int others = 0;
        for (int i = 0; i < 100 && limits.openConnection(QHostAddress(0xc0a80400u + i)).admitted;
             ++i)
            ++others;
        QCOMPARE(perAddress + others, traffic().maxConnections);
        QVERIFY(!limits.openConnection(b).admitted);
        limits.closeConnection(a);
        QVERIFY(limits.openConnection(b).admitted);
        QCOMPARE(limits.connections(), traffic().maxConnections);
    }

    void mappedAddressIsTheSameStation()
    {
        AddressLimits limits(traffic(), clock());
        const QHostAddress mapped(u"::ffff:192.168.3.21"_s);
        QCOMPARE(AddressLimits::plain(mapped), a);
        AddressLimits::Decision refused;
        QCOMPARE(burst(limits, mapped, &refused), 20);
        QVERIFY(!limits.beginRequest(a).admitted);
    }

    void quietAddressesAreForgotten()
    {
        AddressLimits limits(traffic(), clock());
        QVERIFY(limits.openConnection(a).admitted);
        QVERIFY(limits.beginRequest(b).admitted);
        limits.endRequest(b);
        QCOMPARE(limits.remembered(), 2);
        limits.sweep();
        QCOMPARE(limits.remembered(), 2); // a is connected, b's bucket is not full yet
        m_now += 10000;
        limits.sweep();
        QCOMPARE(limits.remembered(), 1);
        limits.closeConnection(a);
        limits.sweep();
        QCOMPARE(limits.remembered(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceLimits)
#include "tst_servicelimits.moc"
