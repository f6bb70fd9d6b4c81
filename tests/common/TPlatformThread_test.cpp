#include "common/TPlatformThread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace {

constexpr size_t cStack = 4 * 1024 * 1024;

// The stack size of the calling thread as the system reports it.
size_t OwnStackSize() {
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

TEST(TPlatformThread, RunAndWaitRunsOnAnotherThreadWithTheStackAsked) {
    std::thread::id ranOn;
    size_t stack = 0;
    TPlatformThread::RunAndWait(
        [&] {
            ranOn = std::this_thread::get_id();
            stack = OwnStackSize();
        },
        cStack);
    EXPECT_NE(ranOn, std::thread::id());
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_GE(stack, cStack);
}

TEST(TPlatformThread, StartDetachedReturnsAndTheBodyRunsWithTheStackAsked) {
    std::promise<void> release;
    // Shared: the detached body may still hold it after the test has its value.
    auto stack = std::make_shared<std::promise<size_t>>();
    std::future<size_t> reported = stack->get_future();
    std::shared_future<void> released = release.get_future().share();
    TPlatformThread::StartDetached(
        [released, stack] {
            released.wait();  // StartDetached has returned before the body ends
            stack->set_value(OwnStackSize());
        },
        cStack);
    release.set_value();
    EXPECT_GE(reported.get(), cStack);
}

TEST(TPlatformThread, RefusedThreadThrowsAndRunsNothing) {
    bool ran = false;
    // No address space holds a stack this large.
    EXPECT_THROW(TPlatformThread::RunAndWait([&] { ran = true; }, size_t(1) << 60),
                 std::system_error);
    EXPECT_FALSE(ran);
}

}  // namespace
