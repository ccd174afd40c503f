// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QStringList>

namespace admin::othersettings {

// The items of the test-drive list: two empty items, then the drives. Where drives are
// letters (Windows) those are "c:" to "k:"; elsewhere the drives that section [Drives] of
// the settings maps to folders, or "c:" to "k:" when it maps none.
QStringList diskChoices(const core::Settings& settings);

// Store one setting in the lab's classroom row at once. Throw core::Failure, with the
// missing-row text when the classroom row does not exist.
void setShowAnswer(const QString& classroomKey, bool shown);
void setTestDisk(const QString& classroomKey, const QString& disk);

// The teacher's words for a network setting that core::parseNetworks refuses.
QString badNetworkText();
// Stores the networks of the lab's stations (core/network.h), trimmed; blank for any address.
// Throws core::Failure: badNetworkText() for text that is not that form (nothing is stored),
// the missing-row text when the classroom row does not exist.
void setNetwork(const QString& classroomKey, const QString& networks);

// Deletes every score row and every answer row of every lab and exam, together.
// Throws core::SqlError.
void wipeExamRecords();

} // namespace admin::othersettings
