#pragma once

#include <functional>

namespace gui {

// Runs a handler's statements on the database worker (core/dbworker.h) and waits for them
// while the program's windows go on repainting and its timers run; input waits until the
// result is there. After a moment the cursor shows that the program is busy. Rethrows the
// statements' failure, for guarded().
void await(const std::function<void()>& statements);

} // namespace gui
