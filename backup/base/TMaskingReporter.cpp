/*
 * Wraps another reporter and runs text fields through the secret mask before forwarding; progress,
 * speed, the running state, the server identity and retry notices pass through unchanged.
 */
#include "backup/base/TMaskingReporter.h"

#include <utility>

TMaskingReporter::TMaskingReporter(std::shared_ptr<TReporter> inner, TSecretMask mask)
    : FInner(std::move(inner)), FMask(std::move(mask)) {}

void TMaskingReporter::WriteLine(const std::string& message) {
    FInner->WriteLine(FMask.Masked(message));
}

void TMaskingReporter::PostSpeed(const std::string& speed) {
    FInner->PostSpeed(speed);
}

void TMaskingReporter::SetRunning(bool running) {
    FInner->SetRunning(running);
}

void TMaskingReporter::PostProgress(const TProgress& progress) {
    FInner->PostProgress(progress);
}

void TMaskingReporter::RunFinished(const TRunSummary& summary) {
    // The summary is copied, so the caller's values stay unmasked; only the reason, the dump's
    // name and folder and the left-out paths are masked.
    TRunSummary shown = summary;
    shown.Reason = FMask.Masked(summary.Reason);
    // Names come from the server, which may repeat what it was sent.
    shown.DumpLeft.Name = FMask.Masked(summary.DumpLeft.Name);
    shown.DumpLeft.Folder = FMask.Masked(summary.DumpLeft.Folder);
    for (std::string& path : shown.LeftOut.Named) {
        path = FMask.Masked(path);
    }
    FInner->RunFinished(shown);
}

void TMaskingReporter::ServerNotTrusted(const TServerIdentity& identity) {
    FInner->ServerNotTrusted(identity);
}
