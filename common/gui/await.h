// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace gui {

// Sends one request to the exam service (service/API.md) and waits for its reply while the
// program's windows go on repainting and its timers run; input waits until the reply is there.
// After a moment the cursor shows that the program is busy. Throws core::ConnectionLost when no
// service answers and core::Refused with the service's reason, for guarded().
QJsonObject request(const QString& name, const QJsonObject& body = {}, int timeoutMs = 0);

// Lets the window repaint until `busy` turns false or `maxMs` have passed, input waiting
// meanwhile: for a write whose first outcome decides what the window shows next, without
// holding it long when the server hangs.
void settle(const std::function<bool()>& busy, int maxMs = 1000);

} // namespace gui
