#pragma once

#include <cstddef>
#include <functional>

// Runs a function on a thread of its own whose stack size the caller chooses: the worker's
// deep stages need more than some platforms give a new thread by default, and neither
// std::thread nor a QThread that frees itself without an event loop can say so.
class TPlatformThread {
  public:
    // Starts body on a new thread with stackBytes of stack and returns at once; the thread's
    // resources go when body returns. body must not throw. Throws std::system_error when no
    // thread can be started; body is then not run.
    static void StartDetached(std::function<void()> body, size_t stackBytes);
    // Runs body on a new thread with stackBytes of stack and waits until it returns.
    // body must not throw. Throws std::system_error when no thread can be started.
    static void RunAndWait(std::function<void()> body, size_t stackBytes);
};
