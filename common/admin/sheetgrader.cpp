// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/sheetgrader.h"

#include "admin/handingrading.h"
#include "core/database.h"

namespace admin {

SheetGrader::SheetGrader(QObject* parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("SheetGrader"));
}

SheetGrader::~SheetGrader()
{
    stop();
}

void SheetGrader::start(const core::Settings& settings)
{
    if (m_thread.isRunning())
        return;
    auto* watch = new sheets::HandInWatch;
    // A connection that cannot open now is opened at a later turn.
    watch->setSettings(settings);
    watch->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, watch, &sheets::HandInWatch::start);
    // Runs on the grading thread as it ends: its connection is closed there.
    connect(
        &m_thread, &QThread::finished, watch,
        [watch] {
            delete watch;
            core::db::close();
        },
        Qt::DirectConnection);
    connect(watch, &sheets::HandInWatch::graded, this, &SheetGrader::graded);
    connect(watch, &sheets::HandInWatch::failed, this, &SheetGrader::failed);
    m_thread.start();
}

void SheetGrader::stop()
{
    m_thread.quit();
    m_thread.wait();
}

} // namespace admin
