// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stationaudit.h"

#include "core/database.h"
#include "core/sql.h"

namespace core {

namespace {

const QString kAddress = QStringLiteral("address");
const QString kProgram = QStringLiteral("program");

} // namespace

StationAudit::StationAudit(const QString& address, const QString& program)
    : m_address(address), m_program(program)
{
    if (!db::inTransaction())
        throw SqlError(QStringLiteral("StationAudit outside a transaction"));
    m_generation = db::generation();
    switch (db::backend()) {
    case Backend::Postgres: {
        // Local to the transaction: the server forgets it at commit or rollback.
        Statement set(QStringLiteral("select set_config('tandrel.station_addr', :address, true),\n"
                                     "       set_config('tandrel.station_app', :program, true)"));
        set.select({{kAddress, address}, {kProgram, program}});
        break;
    }
    case Backend::SqlServer: {
        // The session context outlives the transaction on a pooled connection: clear() ends it.
        Statement set(
            QStringLiteral("exec sp_set_session_context N'tandrel.station_addr', :address;\n"
                           "exec sp_set_session_context N'tandrel.station_app', :program"));
        m_open = true;
        set.exec({{kAddress, address}, {kProgram, program}});
        break;
    }
    default: {
        // One writer at a time: every audit row after this one is this transaction's.
        Statement last(QStringLiteral("select coalesce(max(aid), 0) from scoreaudit"));
        m_lastAid = last.select().first().text(0).toLongLong();
        m_open = true;
        break;
    }
    }
}

StationAudit::~StationAudit()
{
    if (!m_open || db::backend() != Backend::SqlServer)
        return;
    try {
        clear();
    } catch (...) {
        // A lost connection took the context with it.
    }
}

void StationAudit::clear()
{
    m_open = false;
    if (m_generation != db::generation())
        return;
    Statement unset(QStringLiteral("exec sp_set_session_context N'tandrel.station_addr', null;\n"
                                   "exec sp_set_session_context N'tandrel.station_app', null"));
    unset.exec();
}

void StationAudit::finish()
{
    if (!m_open)
        return;
    if (db::backend() == Backend::SqlServer) {
        clear();
        return;
    }
    m_open = false;
    Statement stamp(QStringLiteral("update scoreaudit set clientAddr=:address, app=:program\n"
                                   "where aid > :aid"));
    stamp.exec({{kAddress, m_address}, {kProgram, m_program}, {QStringLiteral("aid"), m_lastAid}});
}

} // namespace core
