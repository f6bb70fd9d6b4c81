// Mirrors a remote folder with the program's FTP stage while a simulated window on the main
// thread shows every speed post, and prints the wall time. Two ways to post:
//   latest    the window's own reporter (TGuiReporter): a post never waits, the window shows
//             the latest value when it gets to it
//   blocking  each post waits until the window has shown it (a blocking queued call), the way
//             the speed was first posted
// Usage: bench_progress_posts latest|blocking paintMs host[:port] user password remoteDir
//        localDir [connections]
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/TGuiReporter.h"
#include "app/TReportSink.h"
#include "backup/ftp/TFtpDownload.h"
#include "common/EMurnoError.h"

namespace {

// The window: every shown speed or progress costs a fixed paint time on the main thread.
class TPaintingSink : public TReportSink {
  public:
    explicit TPaintingSink(int paintMs) : FPaint(paintMs) {}
    QObject* SinkContext() override { return &FContext; }
    void ShowLogLine(const std::string&) override {}
    void ShowSpeed(const std::string&) override { Paint(); }
    void ShowProgress(const TProgress&) override { Paint(); }
    void ShowRunEnd(const TRunSummary&) override {}
    void SetRunning(bool) override {}
    long Shown() const { return FShown; }

  private:
    void Paint() {
        ++FShown;
        std::this_thread::sleep_for(FPaint);
    }
    QObject FContext;
    std::chrono::milliseconds FPaint;
    long FShown = 0;
};

// Every report waits until the window has shown it.
class TBlockingReporter : public TReporter {
  public:
    explicit TBlockingReporter(TReportSink& sink) : FSink(sink) {}
    void WriteLine(const std::string& message) override {
        Wait([this, &message] { FSink.ShowLogLine(message); });
    }
    void PostSpeed(const std::string& speed) override {
        Wait([this, &speed] { FSink.ShowSpeed(speed); });
    }
    void SetRunning(bool) override {}

  private:
    template <typename F>
    void Wait(F show) {
        QMetaObject::invokeMethod(FSink.SinkContext(), show, Qt::BlockingQueuedConnection);
    }
    TReportSink& FSink;
};

// Counts the posts on their way to the window.
class TCountingReporter : public TReporter {
  public:
    explicit TCountingReporter(TReporter& inner) : FInner(inner) {}
    void WriteLine(const std::string& message) override { FInner.WriteLine(message); }
    void PostSpeed(const std::string& speed) override {
        ++Posts;
        FInner.PostSpeed(speed);
    }
    void SetRunning(bool running) override { FInner.SetRunning(running); }
    std::atomic<long> Posts{0};

  private:
    TReporter& FInner;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        std::fprintf(stderr,
                     "usage: %s latest|blocking paintMs host[:port] user password remoteDir "
                     "localDir [connections]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    QCoreApplication application(argc, argv);
    TPaintingSink sink(std::atoi(argv[2]));
    std::shared_ptr<TReporter> window;
    if (mode == "latest") {
        window = std::make_shared<TGuiReporter>(sink);
    } else {
        window = std::make_shared<TBlockingReporter>(sink);
    }
    TCountingReporter reporter(*window);
    TRunSettings settings;
    settings.FtpAddress = argv[3];
    settings.FtpUserName = argv[4];
    settings.FtpPassword = argv[5];
    settings.FtpDir = argv[6];
    if (argc == 9) {
        settings.FtpConnections = std::atoi(argv[8]);
    }
    const std::string local = argv[7];
    int status = 0;
    size_t files = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        try {
            TFtpClient ftp;
            TRegionalSettings rs;
            std::vector<std::string> list;
            TFtpDownload(ftp, reporter, rs, list).Run(settings, local);
            ftp.Disconnect();
            files = list.size();
        } catch (const EMurnoError& e) {
            std::fprintf(stderr, "Kritická chyba: %s\n", e.what());
            status = 1;
        }
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    worker.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.2f s, %zu files, %ld speed posts, %ld shown\n", mode.c_str(), seconds, files,
                reporter.Posts.load(), sink.Shown());
    return status;
}
