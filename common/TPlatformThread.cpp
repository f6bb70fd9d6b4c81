/*
 * Starts a pthread with a chosen stack size and hands it a heap copy of the body. Create owns that
 * copy until pthread_create succeeds. From then on Trampoline owns it and deletes it when the body
 * returns.
 */
#include "common/TPlatformThread.h"

#include <pthread.h>

#include <memory>
#include <system_error>
#include <utility>

namespace {

void* Trampoline(void* argument) {
    const std::unique_ptr<std::function<void()>> body(
        static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

pthread_t Create(std::function<void()> body, size_t stackBytes, bool detached) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A size below the system's minimum makes this fail, and then no thread is started.
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    if (error == 0 && detached) {
        error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    }
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(&thread, &attributes, &Trampoline, owned.get());
    }
    pthread_attr_destroy(&attributes);
    // The attributes are destroyed before throwing, and the unique_ptr then deletes the body, so a
    // failed start runs nothing and keeps nothing.
    if (error != 0) {
        throw std::system_error(error, std::generic_category());
    }
    owned.release();  // the thread owns it now
    return thread;
}

}  // namespace

void TPlatformThread::StartDetached(std::function<void()> body, size_t stackBytes) {
    Create(std::move(body), stackBytes, true);
}

void TPlatformThread::RunAndWait(std::function<void()> body, size_t stackBytes) {
    pthread_join(Create(std::move(body), stackBytes, false), nullptr);
}
