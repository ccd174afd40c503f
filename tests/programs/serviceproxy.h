// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The way between a station under test and the test's exam service, on a port of its own that
// stays the same, so that it can fail as a cable or a service does: pass everything, hang (take
// requests and never answer), lose the replies (the service did the request, the station never
// hears of it), or be gone (nothing listens). Runs on the thread that made it.
class ServiceProxy : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Pass, Hang, LoseReplies, Gone };

    // Listens on 127.0.0.1 at once; fails the program when it cannot.
    explicit ServiceProxy(quint16 servicePort, QObject* parent = nullptr);
    ~ServiceProxy() override;

    quint16 port() const { return m_port; }
    // "127.0.0.1:PORT", as the settings name a service.
    QString endpoint() const;

    // From now on; the connections open so far are cut, as a cable pulled and put back does.
    void setMode(Mode mode);
    // LoseReplies for one request of the API ("score", "handin"); the others pass.
    void loseRepliesTo(const QString& request);
    Mode mode() const { return m_mode; }
    // Replies of the service that never reached the station.
    int lostReplies() const { return m_lost; }

private:
    struct Link
    {
        QPointer<QTcpSocket> station;
        QPointer<QTcpSocket> service;
        QByteArray early; // the station's bytes before the service's connection is up
        QByteArray path;  // of the request on its way ("/api/score")
    };
    void accept();
    void cutAll();

    QTcpServer m_server;
    quint16 m_servicePort;
    quint16 m_port = 0;
    Mode m_mode = Mode::Pass;
    QByteArray m_lossPath; // LoseReplies: only this request's; empty: every one
    int m_lost = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};
