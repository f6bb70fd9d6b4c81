#include "app/TGuiReporter.h"

#include <QMetaObject>
#include <QThread>

#include "app/fmain.h"

TGuiReporter::TGuiReporter(TfrmMain* window) : FWindow(window) {}

void TGuiReporter::ToMainThread(const std::string& message) {
    Hand([&message](TfrmMain& w) { w.SyncMsg = message; }, [](TfrmMain& w) { w.SyncFtpThread(); },
         [](TfrmMain& w) { w.SyncMsg.clear(); });
}

void TGuiReporter::PostSpeed(const std::string& speed) {
    // The speed text stays in the window after the call, as the last one posted.
    Hand([&speed](TfrmMain& w) { w.SyncSpeed = speed; }, [](TfrmMain& w) { w.SyncSpeedThread(); },
         [](TfrmMain&) {});
}

void TGuiReporter::SetRunning(bool running) {
    std::lock_guard<std::mutex> lock(FLock);
    if (FWindow != nullptr) {
        FWindow->Running = running;
    }
}

void TGuiReporter::Detach() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FWindow = nullptr;
    }
    FWake.notify_all();
}

void TGuiReporter::Hand(const std::function<void(TfrmMain&)>& store,
                        const std::function<void(TfrmMain&)>& show,
                        const std::function<void(TfrmMain&)>& clear) {
    std::unique_lock<std::mutex> lock(FLock);
    if (FWindow == nullptr) {
        return;
    }
    TfrmMain* const window = FWindow;
    if (QThread::currentThread() == window->thread()) {
        // Called on the GUI thread itself: a queued call would wait for ever.
        store(*window);
        lock.unlock();
        show(*window);
        lock.lock();
        if (FWindow != nullptr) {
            clear(*window);
        }
        return;
    }
    store(*window);
    auto call = std::make_shared<TCall>();
    std::shared_ptr<TGuiReporter> self = shared_from_this();
    // Queued to the window: should the window be destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        window,
        [self, call, show, window]() {
            show(*window);
            {
                std::lock_guard<std::mutex> guard(self->FLock);
                call->Done = true;
            }
            self->FWake.notify_all();
        },
        Qt::QueuedConnection);
    FWake.wait(lock, [this, &call]() { return call->Done || FWindow == nullptr; });
    if (FWindow != nullptr) {
        clear(*FWindow);
    }
}
