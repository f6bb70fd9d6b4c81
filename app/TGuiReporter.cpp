/*
 * Two paths carry reports to the sink. Hand runs a call on the sink's thread and blocks the worker
 * until it has run or the reporter is detached. Speed, progress and retries are stored under FLock
 * and shown by at most one queued ShowLatest at a time. FLock guards FSink, the latest values and
 * FLatestQueued, and FWake wakes waiting workers. Queued calls capture shared_from_this, so the
 * reporter must be owned by a shared_ptr.
 */
#include "app/TGuiReporter.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "app/TReportSink.h"

TGuiReporter::TGuiReporter(TReportSink& sink) : FSink(&sink) {}

void TGuiReporter::WriteLine(const std::string& message) {
    Hand([message](TReportSink& sink) { sink.ShowLogLine(message); });
}

void TGuiReporter::PostSpeed(const std::string& speed) {
    std::lock_guard<std::mutex> lock(FLock);
    FSpeed = speed;
    QueueLatest();
}

void TGuiReporter::PostProgress(const TProgress& progress) {
    std::lock_guard<std::mutex> lock(FLock);
    FProgress = progress;
    QueueLatest();
}

void TGuiReporter::Retrying(const TRetryNotice& notice) {
    std::lock_guard<std::mutex> lock(FLock);
    FRetry = notice;
    QueueLatest();
}

void TGuiReporter::RunFinished(const TRunSummary& summary) {
    // After the last speed and progress, which a queued call may still hold.
    Hand([self = shared_from_this(), summary](TReportSink& sink) {
        self->ShowLatest();
        sink.ShowRunEnd(summary);
    });
}

void TGuiReporter::ServerNotTrusted(const TServerIdentity& identity) {
    Hand([identity](TReportSink& sink) { sink.ShowUntrustedServer(identity); });
}

void TGuiReporter::SetRunning(bool running) {
    std::lock_guard<std::mutex> lock(FLock);
    // Reaches the sink directly on the caller's thread, under FLock, so Detach cannot clear the
    // sink in between.
    if (FSink != nullptr) {
        FSink->SetRunning(running);
    }
}

void TGuiReporter::Detach() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FSink = nullptr;
    }
    // Wakes any worker waiting in Hand; its predicate now sees a null FSink, and it returns
    // without its call done.
    FWake.notify_all();
}

void TGuiReporter::QueueLatest() {
    if (FSink == nullptr || FLatestQueued) {
        return;
    }
    // Set before queuing, so a further post before ShowLatest runs only replaces the stored value;
    // e.g. three progress posts in a row queue one call, which shows the third.
    FLatestQueued = true;
    // Queued to the sink's object: should it be destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        FSink->SinkContext(), [self = shared_from_this()]() { self->ShowLatest(); },
        Qt::QueuedConnection);
}

void TGuiReporter::ShowLatest() {
    std::optional<std::string> speed;
    std::optional<TProgress> progress;
    std::optional<TRetryNotice> retry;
    TReportSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Cleared under the lock first, so a value posted while this call shows the swapped ones
        // queues a new call.
        FLatestQueued = false;
        speed.swap(FSpeed);
        progress.swap(FProgress);
        retry.swap(FRetry);
        sink = FSink;
    }
    if (sink == nullptr) {
        return;
    }
    if (speed) {
        sink->ShowSpeed(*speed);
    }
    if (progress) {
        sink->ShowProgress(*progress);
    }
    if (retry) {
        sink->ShowRetry(*retry);
    }
}

void TGuiReporter::Hand(const std::function<void(TReportSink&)>& show) {
    std::unique_lock<std::mutex> lock(FLock);
    if (FSink == nullptr) {
        return;
    }
    TReportSink* const sink = FSink;
    QObject* const context = sink->SinkContext();
    if (QThread::currentThread() == context->thread()) {
        // Called on the GUI thread itself: a queued call would wait for ever.
        lock.unlock();
        show(*sink);
        return;
    }
    // Shared with the queued call, so that call can still set Done after Hand has returned on a
    // detach.
    auto call = std::make_shared<TCall>();
    std::shared_ptr<TGuiReporter> self = shared_from_this();
    QMetaObject::invokeMethod(
        context,
        [self, call, show, sink]() {
            show(*sink);
            {
                std::lock_guard<std::mutex> guard(self->FLock);
                call->Done = true;
            }
            self->FWake.notify_all();
        },
        Qt::QueuedConnection);
    FWake.wait(lock, [this, &call]() { return call->Done || FSink == nullptr; });
}
