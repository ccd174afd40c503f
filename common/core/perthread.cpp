// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/perthread.h"

#include <thread>

namespace core {

namespace {
// Set as the program loads, which its main thread does.
const std::thread::id g_main = std::this_thread::get_id();
} // namespace

bool isMainThread()
{
    return std::this_thread::get_id() == g_main;
}

} // namespace core
