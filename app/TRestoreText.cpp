/*
 * Composes the texts around a restore. PlanQuestion joins the archive line, the plan's count lines
 * and a capped list of names, then appends the question. Outcome reduces a TRestoreResult to a
 * TRunOutcome, and Summary uses it to pick the heading before appending the uploaded totals, the
 * saved database and the record line.
 */
#include "app/TRestoreText.h"

#include <algorithm>

#include "app/TRunText.h"
#include "common/Texts.h"

std::string TRestoreText::PlanQuestion(const std::string& archive,
                                       const std::vector<std::string>& counts,
                                       const std::vector<std::string>& names) {
    namespace T = Texts::RestoreWindow;
    std::string text = T::PlanArchive(archive) + "\n\n";
    for (const std::string& line : counts) {
        text += line + '\n';
    }
    // With 45 names and cShownNames at 30, names 0 to 29 are listed and MoreNames(15) replaces the
    // rest.
    const size_t shown = std::min(names.size(), cShownNames);
    for (size_t i = 0; i < shown; ++i) {
        text += names[i] + '\n';
    }
    if (names.size() > shown) {
        text += T::MoreNames(names.size() - shown) + '\n';
    }
    // An empty line separates the list from the question.
    return text + '\n' + T::cPlanQuestion;
}

TRunOutcome TRestoreText::Outcome(const TRestoreResult& result) {
    // Cancellation is checked first, so a cancelled run is reported as cancelled even when Done is
    // false. A finished run with, say, 3 left-out files is Partial.
    if (result.Cancelled) {
        return TRunOutcome::Cancelled;
    }
    if (!result.Done) {
        return TRunOutcome::Failure;
    }
    return result.LeftOutFiles > 0 ? TRunOutcome::Partial : TRunOutcome::Success;
}

std::string TRestoreText::Summary(const TRegionalSettings& rs, const TRestoreResult& result) {
    namespace T = Texts::RestoreWindow;
    std::string text;
    switch (Outcome(result)) {
        case TRunOutcome::Success:
            text = T::cDone;
            break;
        case TRunOutcome::Partial:
            text = T::cPartial;
            break;
        // Outcome yields only Success, Partial, Failure or Cancelled, but Incomplete shares the
        // failure text so the switch covers every value.
        case TRunOutcome::Failure:
        case TRunOutcome::Incomplete:
            text = T::cFailed + result.Reason;
            break;
        case TRunOutcome::Cancelled:
            text = T::cInterrupted;
            break;
    }
    // The uploaded totals depend only on Done, not on the heading chosen above. Bytes is cast to
    // the signed type TRunText::Bytes takes.
    if (result.Done) {
        text += T::Uploaded(result.Files, TRunText::Bytes(rs, static_cast<int64_t>(result.Bytes)));
    }
    if (!result.SavedDatabase.empty()) {
        text += T::SavedDatabase(result.SavedDatabase);
    }
    // A reason the record could not be written takes the place of the record path.
    if (!result.LogFailure.empty()) {
        text += T::RecordMissing(result.LogFailure);
    } else if (!result.LogPath.empty()) {
        text += T::Record(result.LogPath);
    }
    return text;
}
