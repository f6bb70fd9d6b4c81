#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

// Sends alerts off the window's thread, so a slow or silent mail server never freezes the
// window. Each job returns the texts of the channels that failed; they come back to `done` on
// the window's thread. The destructor waits for the jobs still running.
class TAlertSender : public QObject {
    Q_OBJECT

  public:
    using TJob = std::function<std::vector<std::string>()>;
    using TDone = std::function<void(const std::vector<std::string>&)>;

    explicit TAlertSender(QObject* parent = nullptr) : QObject(parent) {}
    ~TAlertSender() override;

    void Send(TJob job, TDone done);
    bool Busy() const { return !FThreads.empty(); }

  private:
    std::vector<QThread*> FThreads;
};
