/*
 * Runs each job on its own QThread; FThreads holds those not yet finished, which the destructor
 * waits for and deletes.
 */
#include "app/TAlertSender.h"

#include <algorithm>
#include <memory>

TAlertSender::~TAlertSender() {
    for (QThread* thread : FThreads) {
        thread->wait();
        delete thread;
    }
}

void TAlertSender::Send(TJob job, TDone done) {
    auto problems = std::make_shared<std::vector<std::string>>();
    QThread* thread = QThread::create([job = std::move(job), problems] { *problems = job(); });
    FThreads.push_back(thread);
    // Queued to this object's thread: `done` runs on the window's thread.
    connect(thread, &QThread::finished, this, [this, thread, problems, done = std::move(done)] {
        // Removed before done runs, so Busy already reads false inside done after the last job.
        std::erase(FThreads, thread);
        thread->deleteLater();
        done(*problems);
    });
    thread->start();
}
