// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

// The failures every program shares, with or without a database: a station meets them from the
// exam service, the console and the service from the database.
namespace core {

// A failure that stops the handler that met it; its text goes to the general error box.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// A statement the database refused; text() is the database's own message.
class SqlError : public Failure
{
public:
    explicit SqlError(const QString& text, const QString& detail = {})
        : Failure(text), m_detail(detail)
    {
    }
    // The driver's own words where text() says it in the lab's words instead; else empty.
    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

// The connection to the database server was lost and could not be restored within the
// retries (or it broke inside a transaction, which was rolled back). The statement may be
// tried again later: the next statement reopens the connection by itself. text() is
// lostConnectionText(), detail() the driver's text.
class ConnectionLost : public SqlError
{
public:
    using SqlError::SqlError;
};

// The server refused the statement for the login's rights: a station writing what only the
// console may, a score already stored, a student logged in on another computer. Trying
// again changes nothing; text() says in the lab's words what was refused, detail() holds the
// server's message.
class Refused : public SqlError
{
public:
    using SqlError::SqlError;
};

// What the student or teacher is told while the server cannot be reached.
QString lostConnectionText();

} // namespace core
