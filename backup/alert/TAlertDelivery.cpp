/*
 * Delivers a run's outcome outside the computer: the site's web address, read from its settings,
 * is called first, then copies of the alerts, with the run summary appended, are mailed using the
 * mail settings in the root folder. Each channel's EMurnoError is caught and turned into its
 * message text, so a failed web call does not keep the mail from being sent; other exceptions are
 * not caught.
 */
#include "backup/alert/TAlertDelivery.h"

#include <QLocale>

#include "backup/alert/TAlertSettings.h"
#include "backup/alert/TMailAlert.h"
#include "backup/alert/TWebAlert.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr int64_t cMsPerSecond = 1000;

// File count, archive size formatted under the Czech locale, and duration in whole seconds,
// truncated: 2999 ms shows as "2 s".
std::string RunSummary(const TSiteRun& run) {
    const QLocale czech(QLocale::Czech);
    return Texts::Alerts::Summary(run.Files,
                                  czech.formattedDataSize(run.ArchiveBytes).toStdString(),
                                  std::to_string(run.DurationMs / cMsPerSecond) + " s");
}

}  // namespace

TAlertDelivery::TAlertDelivery(std::string rootConfigDir)
    : FRootConfigDir(std::move(rootConfigDir)) {}

std::vector<std::string> TAlertDelivery::AfterRun(const TSite& site, const TSiteRun& run,
                                                  const std::vector<TAlert>& alerts) const {
    std::vector<std::string> problems;
    try {
        // An empty address means no web alert; the run counts as succeeded only when its result is
        // Done.
        const std::string address = TAlertSettings::LoadWebAddress(site.ConfigDir);
        if (!address.empty()) {
            TWebAlert::Call(address, run.Result == TSiteResult::Done);
        }
    } catch (const EMurnoError& error) {
        problems.push_back(error.what());
    }
    // A copy, so the caller's alerts keep their bodies unchanged.
    std::vector<TAlert> mailed = alerts;
    for (TAlert& alert : mailed) {
        alert.Body += "\n\n" + RunSummary(run);
        if (!alert.Attachment.empty()) {
            alert.Body += "\n" + std::string(Texts::Alerts::RecordAttached);
        }
    }
    for (std::string& problem : Mail(mailed)) {
        problems.push_back(std::move(problem));
    }
    return problems;
}

std::vector<std::string> TAlertDelivery::Mail(const std::vector<TAlert>& alerts) const {
    if (alerts.empty()) {
        return {};
    }
    // Mail settings are read only when there are alerts; the first failure returns its text and
    // the remaining alerts are not sent, while disabled settings yield no problem.
    try {
        const TMailSettings mail = TAlertSettings::LoadMail(FRootConfigDir);
        if (!mail.Enabled()) {
            return {};
        }
        for (const TAlert& alert : alerts) {
            TMailAlert::Send(mail, alert);
        }
    } catch (const EMurnoError& error) {
        return {error.what()};
    }
    return {};
}
