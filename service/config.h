// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "api.h"
#include "core/settings.h"
#include "limits.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

namespace service {

// The service's settings file: section [Server] names the database exactly as the console's
// settings do, section [Service] where it listens and its limits.
struct Config
{
    QString path;
    core::Settings server;
    QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
    quint16 port = 8517;
    int workers = 4;
    int statementSeconds = 10; // the database's bound on one statement
    Limits limits;
    Traffic traffic;
    QString certificate; // PEM files; TLS when both are set
    QString key;

    bool tls() const { return !certificate.isEmpty() && !key.isEmpty(); }
    // "ADDRESS:PORT" as the settings write it.
    QString listenText() const;
};

struct ConfigRead
{
    Config config;
    QStringList errors;   // each a line for stderr; the service does not start
    QStringList warnings; // it starts, but the administrator should know
    bool ok() const { return errors.isEmpty(); }
};

QString defaultConfigPath();

// Reads and checks the file. A missing or unreadable file is an error: unlike a station's
// settings, this one cannot be empty.
ConfigRead readConfig(const QString& path);

// "ADDRESS:PORT", "[v6]:PORT", "ADDRESS" or ":PORT"; false when it is none of these. "[::]" and
// "*" listen on IPv6 and IPv4 both.
bool parseListen(const QString& text, QHostAddress* address, quint16* port);

// The server's side of TLS from the certificate and key files of `config`; false with a line
// for stderr when they cannot be read.
bool loadTls(const Config& config, QSslConfiguration* tls, QString* error);

// The SHA-256 of a certificate as the stations' ServiceCertificateSha256 takes it.
QString fingerprint(const QSslCertificate& certificate);

} // namespace service
