#include "app/TGuiPost.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

TGuiPost::TGuiPost(QObject* target) : FTarget(target) {}

void TGuiPost::Post(std::function<void()> call) {
    // Held while queuing, so the target cannot go in between; Qt drops what is still queued
    // for an object when it is destroyed.
    const std::lock_guard<std::mutex> guard(FLock);
    if (FTarget != nullptr) {
        QMetaObject::invokeMethod(FTarget, std::move(call), Qt::QueuedConnection);
    }
}

void TGuiPost::Detach() {
    const std::lock_guard<std::mutex> guard(FLock);
    FTarget = nullptr;
}
