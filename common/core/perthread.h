// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThreadStorage>

namespace core {

// Whether this is the thread that started the program.
bool isMainThread();

// This thread's own T, made at its first use and ended with the thread.
// Not `thread_local`: MinGW-w64 ends such objects as the thread exits in a way that corrupts
// the heap while other threads allocate (the console crashed at random under Wine), and
// QThreadStorage ends them while the thread still runs. The main thread's is a static, ended
// with the program: Qt would end it only as its library unloads, where a connection can hang.
// Trivial thread_locals stay fine. Tag tells apart two uses of the same T.
template <typename T, typename Tag = T> T& perThread()
{
    if (isMainThread()) {
        static T main;
        return main;
    }
    static QThreadStorage<T*> storage;
    if (!storage.hasLocalData())
        storage.setLocalData(new T);
    return *storage.localData();
}

} // namespace core
