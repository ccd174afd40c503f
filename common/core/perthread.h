// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThreadStorage>

namespace core {

// This thread's own T, made at its first use and ended with the thread.
// Not `thread_local`: MinGW-w64 ends such objects as the thread exits in a way that corrupts
// the heap while other threads allocate (the console crashed at random under Wine), and
// QThreadStorage ends them while the thread still runs. Trivial thread_locals stay fine.
// Each T gets one storage; Tag tells apart two uses of the same T.
template <typename T, typename Tag = T>
T& perThread()
{
    static QThreadStorage<T*> storage;
    if (!storage.hasLocalData())
        storage.setLocalData(new T);
    return *storage.localData();
}

} // namespace core
