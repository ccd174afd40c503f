// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QUrl>

// One HTTP exchange with the service under test, as a station's client makes it.
struct HttpAnswer
{
    int status = 0; // 0: no answer (connection failed or closed)
    QJsonObject body;
    QByteArray retryAfter;
    qint64 ms = 0;
};

// Makes the asynchronous request look synchronous by running a local event loop until the reply
// has finished, so timers and other events of the test still run meanwhile.
inline HttpAnswer httpSend(quint16 port, const QByteArray& method, const QString& path,
                           const QByteArray& body, int timeoutMs = 20000)
{
    // Created on the first call and kept for later ones.
    static QNetworkAccessManager* nam = [] {
        auto* n = new QNetworkAccessManager;
        // A proxy set on the machine must not receive requests meant for 127.0.0.1.
        n->setProxy(QNetworkProxy::NoProxy);
        return n;
    }();
    QNetworkRequest rq(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    rq.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    rq.setRawHeader("X-Tandrel-Program", "student");
    // A silent service makes the reply finish with an error after this time; without it the loop
    // below could wait forever.
    rq.setTransferTimeout(timeoutMs);
    QElapsedTimer took;
    took.start();
    QNetworkReply* reply = nam->sendCustomRequest(rq, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer a;
    a.ms = took.elapsed();
    // Without an HTTP answer the attribute is invalid and converts to 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is no JSON object becomes an empty one.
    a.body = QJsonDocument::fromJson(reply->readAll()).object();
    a.retryAfter = reply->rawHeader("Retry-After");
    reply->deleteLater();
    return a;
}

inline HttpAnswer httpPost(quint16 port, const QString& name, const QJsonObject& body,
                           int timeoutMs = 20000)
{
    return httpSend(port, "POST", QStringLiteral("/api/") + name,
                    QJsonDocument(body).toJson(QJsonDocument::Compact), timeoutMs);
}

// Asks until the service answers 200, for at most `ms`; each try is a request of its own.
inline bool servedWithin(quint16 port, int ms)
{
    QElapsedTimer t;
    t.start();
    // Tries at least once, even for an `ms` of 0. The last try may overrun `ms` by its own 10 s
    // timeout.
    do {
        if (httpPost(port, QStringLiteral("classroom"),
                     {{QStringLiteral("classroom"), QStringLiteral("lab1")}}, 10000)
                .status == 200)
            return true;
        QTest::qWait(100);
    } while (t.elapsed() < ms);
    return false;
}
