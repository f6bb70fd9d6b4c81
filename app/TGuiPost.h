#pragma once

#include <functional>
#include <mutex>

class QObject;

// Hands calls from any thread to the thread of one object, for as long as that object
// lives: once it has been detached (before it goes) a call is dropped instead of reaching it.
class TGuiPost {
  public:
    explicit TGuiPost(QObject* target);

    // Any thread: queues call to the target's thread; nothing once detached.
    void Post(std::function<void()> call);
    // The target's thread, before the target goes.
    void Detach();

  private:
    std::mutex FLock;
    QObject* FTarget;
};
