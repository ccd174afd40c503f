// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace core {

// The audit rows written in this transaction name the station that asked, not the service.
// The service writes for the stations with the owner's login, so without this the record
// would show the service's address for every station. Made inside a core::Transaction, on
// the same thread, before the writes; finish() before Transaction::commit(). The login of
// the rows stays the one that wrote (the owner's).
//
//     core::Transaction tx;
//     core::StationAudit audit(peer.toString(), u"student"_s);
//     answer.exec(params);
//     audit.finish();
//     tx.commit();
class StationAudit
{
public:
    // Sets the context. Throws SqlError.
    StationAudit(const QString& address, const QString& program);
    // Clears what finish() did not (SQL Server keeps it on the reused connection); never throws.
    ~StationAudit();
    StationAudit(const StationAudit&) = delete;
    StationAudit& operator=(const StationAudit&) = delete;

    // Before Transaction::commit(). On SQLite stamps the rows written since construction;
    // on SQL Server clears the session context. Throws SqlError.
    void finish();

private:
    void clear();

    QString m_address;
    QString m_program;
    qint64 m_lastAid = 0;     // SQLite: the newest audit row before this transaction wrote
    quint64 m_generation = 0; // of the connection the context was set on
    bool m_open = false;
};

} // namespace core
