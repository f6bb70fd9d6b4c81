// The words around a restore: the plan's question and the end of the run.
#include <QTest>
#include <string>
#include <vector>

#include "TGuiProfile.h"
#include "app/TRestoreText.h"
#include "common/Texts.h"

namespace {

// Plain substring search, used for every check of the composed texts.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

class TRestoreTextTest : public QObject {
    Q_OBJECT

  private slots:
    // The counts as they come, at most cShownNames names and how many more, then the question.
    void planNamesAreCutAfterALimit() {
        const std::vector<std::string> counts = {"Plán obnovy:", "  nahrát nové soubory: 31"};
        std::vector<std::string> names;
        // Adds cShownNames + 1 names, one past the limit. The checks below assume a limit of 30:
        // names f0 to f30 are 31, f0 to f29 are shown, and f30 is cut and counted as one more.
        for (size_t i = 0; i <= TRestoreText::cShownNames; ++i) {
            names.push_back("    nový: f" + std::to_string(i));
        }
        const std::string text = TRestoreText::PlanQuestion("/z/a.zip", counts, names);
        // The archive line, a blank line, each count on its own line, and then the names.
        QVERIFY(text.starts_with(Texts::RestoreWindow::PlanArchive("/z/a.zip") +
                                 "\n\nPlán obnovy:\n  nahrát nové soubory: 31\n    nový: f0\n"));
        QVERIFY(Contains(text, "f29\n"));
        QVERIFY(!Contains(text, "f30"));
        QVERIFY(Contains(text, Texts::RestoreWindow::MoreNames(1) + "\n"));
        QVERIFY(text.ends_with(Texts::RestoreWindow::cPlanQuestion));
        // Dropping f30 leaves exactly the limit, so nothing is cut and no "more" line appears.
        names.pop_back();
        const std::string all = TRestoreText::PlanQuestion("/z/a.zip", counts, names);
        QVERIFY(Contains(all, "f29\n") && !Contains(all, "… a další"));
    }

    // Each way a restore ends: its outcome, its first words, and what follows them.
    void summaryOfEachOutcome() {
        namespace T = Texts::RestoreWindow;
        // Default regional settings, which turn 2048 bytes into "2,0 kB" below.
        const TRegionalSettings rs;
        struct TCase {
            const char* Name;
            TRestoreResult Result;
            TRunOutcome Outcome;
            std::string Starts;
            std::vector<std::string> Parts;
            std::vector<std::string> Absent;
        };
        TRestoreResult done;
        done.Done = true;
        done.Files = 3;
        done.Bytes = 2048;
        done.LogPath = "/d/logs/a.log";
        done.SavedDatabase = "/d/u-1-pred-obnovou.sql";
        // A copy of done with one file left out and no saved database, so its outcome is Partial
        // and the summary does not name the database file.
        TRestoreResult partial = done;
        partial.LeftOutFiles = 1;
        partial.SavedDatabase.clear();
        // Only a reason and a log are set, so the summary begins with cFailed followed directly by
        // the reason.
        TRestoreResult failed;
        failed.Reason = "Server odmítl přihlášení.";
        failed.LogPath = "/d/logs/b.log";
        // A log that could not be written is named through RecordMissing, and its path c.log must
        // not appear.
        TRestoreResult cancelled;
        cancelled.Cancelled = true;
        cancelled.LogFailure = "disk plný";
        cancelled.LogPath = "/d/logs/c.log";
        const std::vector<TCase> cases = {
            {"done",
             done,
             TRunOutcome::Success,
             T::cDone,
             {T::Uploaded(3, "2,0 kB"), T::SavedDatabase(done.SavedDatabase),
              T::Record(done.LogPath)},
             {}},
            {"partial",
             partial,
             TRunOutcome::Partial,
             T::cPartial,
             {T::Uploaded(3, "2,0 kB"), T::Record(done.LogPath)},
             {"pred-obnovou"}},
            {"failed",
             failed,
             TRunOutcome::Failure,
             T::cFailed + failed.Reason,
             {T::Record(failed.LogPath)},
             {"nahráno"}},
            {"cancelled",
             cancelled,
             TRunOutcome::Cancelled,
             T::cInterrupted,
             {T::RecordMissing("disk plný")},
             {"nahráno", "c.log"}},
        };
        // Each case checks Outcome apart from Summary, and each message names the case or text so
        // a failure shows which one.
        for (const TCase& c : cases) {
            const std::string text = TRestoreText::Summary(rs, c.Result);
            QVERIFY2(TRestoreText::Outcome(c.Result) == c.Outcome, c.Name);
            QVERIFY2(text.starts_with(c.Starts), text.c_str());
            for (const std::string& part : c.Parts) {
                QVERIFY2(Contains(text, part), (std::string(c.Name) + ": " + text).c_str());
            }
            for (const std::string& part : c.Absent) {
                QVERIFY2(!Contains(text, part), (std::string(c.Name) + ": " + text).c_str());
            }
        }
    }
};

MURNO_GUI_TEST_MAIN(TRestoreTextTest)
#include "TRestoreText_test.moc"
