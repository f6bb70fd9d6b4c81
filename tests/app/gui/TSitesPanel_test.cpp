/*
 * GUI tests for the sites panel beside the main window. Each test builds sites in its own
 * temporary root with TSiteList and points their settings at a local FTP test server through
 * Configure. It then drives the panel through clicks and callbacks and checks the list cells, the
 * history, the archives on disk, the scripted dialogs and the systemd unit files. TSitesWindow
 * connects the parts: TScriptedDialogs records every message, and the Names queue answers each
 * name question in order. A test must therefore fill Names, or Dialogs->Answers, before the action
 * that will ask.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/TSitesPanel.h"
#include "app/fmain.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"
#include "sites/TSiteHistory.h"
#include "sites/TSiteList.h"
#include "sites/TSystemdScheduler.h"
#include "support/TFtpTestServer.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Converts a UTF-8 literal so that Czech text compares equal with what the widgets hold.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Points a site's settings at the server; its archives go to a folder of their own.
void Configure(const TSite& site, const TFtpTestServer& server, const std::string& password,
               const std::string& archives) {
    // The utilities are bound to the site's own folder, so the file written and the ToFish
    // encoding of the password both belong to that site.
    const TdmUtils utils = TdmUtils::WithConfigDir(site.ConfigDir);
    // All five keys go in one Update batch rather than one write per key.
    TSettingsFile(utils.AppCfgFile()).Update([&](TSettingsFile::TBatch& batch) {
        using namespace SettingKeys;
        batch.WriteString(Section, FtpAddress, server.Address());
        batch.WriteString(Section, FtpUserName, TFtpTestServer::User);
        batch.WriteString(Section, FtpPassword, utils.ToFish(password));
        // The folder matches the "www/" prefix that the tests give to server.AddFile, so a
        // configured site downloads exactly those files.
        batch.WriteString(Section, FtpDir, "/www/");
        batch.WriteString(Section, TargetDir, archives);
    });
}

// Counts only the direct entries whose extension is ".zip", without descending into subfolders. A
// folder that does not exist counts 0, so a site that never wrote an archive can be checked
// without an error.
size_t ZipsIn(const std::string& folder) {
    size_t count = 0;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            count += entry.path().extension() == ".zip" ? 1 : 0;
        }
    }
    return count;
}

// The window with the site list beside it, on sites kept in a folder of the test's own.
struct TSitesWindow {
    // Members are built in declaration order (Dialogs, Window, Panel), so both the window and the
    // panel receive the same scripted dialogs and the panel gets a finished window. A null
    // scheduler is the default for tests that schedule nothing.
    explicit TSitesWindow(const std::string& root, std::shared_ptr<TScheduler> scheduler = nullptr)
        : Dialogs(std::make_shared<TScriptedDialogs>()),
          Window(Dialogs),
          Panel(Window, root, Dialogs, std::move(scheduler)) {
        // Each name question takes one queued answer from the front and logs the name the panel
        // proposed. A queued nullopt plays a cancelled question, and the queue needs one entry for
        // every question the action asks.
        Panel.SetAskName([this](const std::string&, const std::string& offered) {
            Offered.push_back(offered);
            std::optional<std::string> name = Names.front();
            Names.pop_front();
            return name;
        });
        // Both widgets are shown so that QTest clicks and focus act on visible widgets.
        Window.show();
        Panel.show();
    }

    // Looks the child up by objectName; the list and the history are reached the same way.
    QTreeWidget* Sites() { return Panel.findChild<QTreeWidget*>("lstSites"); }
    QTreeWidget* History() { return Panel.findChild<QTreeWidget*>("lstHistory"); }
    // From the tests' use, column 0 holds the name, 1 the result, 2 a value present once a run
    // happened, 3 the archive, and 4 the schedule.
    QString Cell(int row, int column) { return Sites()->topLevelItem(row)->text(column); }

    std::shared_ptr<TScriptedDialogs> Dialogs;
    TfrmMain Window;
    TSitesPanel Panel;
    std::deque<std::optional<std::string>> Names;  // what the person types when asked
    // Each name the panel proposed, in the order asked, so tests can check what a duplicate or a
    // rename suggested.
    std::vector<std::string> Offered;
};

}  // namespace

class TSitesPanelTest : public QObject {
    Q_OBJECT

  private slots:
    // "Zálohovat vše" backs up every site in turn; the list shows each one's result and the
    // history of the selected one.
    void backupAllFillsTheListAndTheHistory() {
        // One server serves every configured site, and each successful archive contains these two
        // files.
        TFtpTestServer server;
        server.AddFile("www/index.html", "<h1>web</h1>");
        server.AddFile("www/css/a.css", "body{}");
        server.Start();
        TTempDir root;
        TTempDir archives;
        // A fresh list already holds the first site, which is why Sites()[0] exists before any
        // Add.
        TSiteList list(root.Path());
        Configure(list.Sites()[0], server, TFtpTestServer::Password, archives / "hlavni/");
        // Only this site gets a wrong password, so its run is the one that fails.
        Configure(list.Add("Obchod"), server, "spatne-heslo", archives / "obchod/");
        Configure(list.Add("Blog"), server, TFtpTestServer::Password, archives / "blog/");
        list.Add("Nový");  // no settings yet: passed by

        TSitesWindow w(root.Path());
        // The first site stays at row 0 and the others follow by name: Blog at 1, Nový at 2,
        // Obchod at 3, which the rows table below relies on.
        QCOMPARE(w.Sites()->topLevelItemCount(), 4);
        QCOMPARE(w.Cell(0, 0), U("Hlavní web"));
        QCOMPARE(w.Cell(1, 0), U("Blog"));
        QCOMPARE(w.Cell(1, 1), QString());  // never run
        QCOMPARE(w.Panel.findChild<QLabel*>("lblLastSummary")->text(),
                 U("Tento web zatím nebyl zálohován."));

        auto* all = w.Panel.findChild<QPushButton*>("btnBackupAll");
        QCOMPARE(all->text(), U("Zálohovat vše"));
        QTest::mouseClick(all, Qt::LeftButton);
        // Waits up to 120 s until both the all-sites run and the window's own current backup have
        // finished, and only then checks that the button is enabled again.
        QVERIFY(QTest::qWaitFor([&] { return !w.Panel.BackingUpAll() && !w.Window.Running(); },
                                120000));
        QVERIFY(all->isEnabled());

        QCOMPARE(ZipsIn(archives / "hlavni/"), size_t(1));
        QCOMPARE(ZipsIn(archives / "blog/"), size_t(1));
        // The failed login leaves no archive for this site.
        QCOMPARE(ZipsIn(archives / "obchod/"), size_t(0));
        // The site without settings is named once, at the end.
        QCOMPARE(w.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(w.Dialogs->Shown[0].Text,
                 std::string("Tyto weby nemají vyplněné nastavení a nebyly zálohovány: Nový."));

        // Per row: the expected text in column 1, and whether an archive is expected in column 3.
        // Column 2 is empty exactly when the result is empty, which the loop tests with the Result
        // string's first character.
        const struct {
            int Row;
            const char* Result;
            bool Archive;
        } rows[] = {
            {0, "hotovo", true}, {1, "hotovo", true}, {2, "", false}, {3, "selhala", false}};
        for (const auto& row : rows) {
            QCOMPARE(w.Cell(row.Row, 1), U(row.Result));
            QCOMPARE(w.Cell(row.Row, 2).isEmpty(), *row.Result == '\0');
            QCOMPARE(w.Cell(row.Row, 3).isEmpty(), !row.Archive);
        }
        // The failed row and the successful row carry the two distinct foreground colours that the
        // result column uses.
        QCOMPARE(w.Sites()->topLevelItem(3)->foreground(1).color(), QColor(0xc6, 0x28, 0x28));
        QCOMPARE(w.Sites()->topLevelItem(0)->foreground(1).color(), QColor(0x2e, 0x7d, 0x32));

        // The failed site's history and end summary; then a second run of the first site.
        w.Panel.Select("Obchod");
        // Selecting a site refills the history with that site's runs only, here the single failed
        // run.
        QCOMPARE(w.History()->topLevelItemCount(), 1);
        QCOMPARE(w.History()->topLevelItem(0)->text(1), U("selhala"));
        // QVERIFY2 prints the actual summary text when the prefix check fails.
        QVERIFY2(w.Panel.findChild<QLabel*>("lblLastSummary")
                     ->text()
                     .startsWith(U("Zálohování selhalo")),
                 qPrintable(w.Panel.findChild<QLabel*>("lblLastSummary")->text()));

        w.Panel.Select("Hlavní web");
        // The window's own backup button runs only the selected site, so only hlavni gains a
        // second archive.
        w.Window.pnlBackupClick();
        QVERIFY(QTest::qWaitFor([&] { return w.History()->topLevelItemCount() == 2; }, 120000));
        QCOMPARE(ZipsIn(archives / "hlavni/"), size_t(2));
        QCOMPARE(ZipsIn(archives / "blog/"), size_t(1));  // only the selected site ran
        QVERIFY(
            w.Panel.findChild<QLabel*>("lblLastSummary")->text().startsWith(U("Záloha je hotová")));
        // Newest first; "Otevřít složku" opens the archive's folder.
        const TSiteRun newest = TSiteHistory(root.Path()).Last();
        // The newest run sitting in row 0 shows that the history is listed newest first.
        QCOMPARE(w.History()->topLevelItem(0)->text(2), QString::fromStdString(newest.ArchivePath));
        w.Panel.OpenArchiveFolderClick();
        QCOMPARE(w.Dialogs->Shown.back().Kind, std::string("open"));
        // The recorded start folder has no trailing slash, so one is appended before comparing it
        // with the archive folder path.
        QCOMPARE(w.Dialogs->Shown.back().StartFolder + "/", archives / "hlavni/");
        // Without a program to open it, the record's path is shown to be copied.
        w.Dialogs->FileManager = false;
        w.Panel.OpenRecordClick();
        QCOMPARE(w.Dialogs->Shown.back().Kind, std::string("information"));
        QCOMPARE(w.Dialogs->Shown.back().Caption, std::string("Záznam běhu"));
        QCOMPARE(w.Dialogs->Shown.back().Text,
                 "Záznam se nepodařilo otevřít. Je v souboru (cestu lze označit a zkopírovat):\n" +
                     newest.RecordPath);
        QVERIFY(!newest.RecordPath.empty());
    }

    void addDuplicateRenameRemove() {
        TTempDir root;
        TSiteList list(root.Path());
        // The first site's settings live in the root's murno.ini; this marker value lets the
        // duplicate test prove that settings were copied.
        TSettingsFile(root / "murno.ini").WriteString(SettingKeys::Section, "FtpUserName", "web1");
        TSitesWindow w(root.Path());

        // Three answers for three AddClick calls: "Obchod" is accepted, "obchod" is refused as
        // taken even though only its case differs, and nullopt cancels.
        w.Names = {std::string("Obchod"), std::string("obchod"), std::nullopt};
        w.Panel.AddClick();
        QCOMPARE(w.Sites()->topLevelItemCount(), 2);
        // A newly added site becomes the selected one.
        QCOMPARE(w.Panel.Selected().Name, std::string("Obchod"));
        // A taken name is refused with the reason and nothing changes; a cancel does nothing.
        w.Panel.AddClick();
        QCOMPARE(w.Dialogs->Shown.back().Text,
                 std::string("Web s názvem „obchod“ už existuje. Zvolte, prosím, jiný název."));
        w.Panel.AddClick();
        QCOMPARE(w.Sites()->topLevelItemCount(), 2);

        w.Panel.Select("Hlavní web");
        w.Names = {std::string("Hlavní web (kopie)")};
        w.Panel.DuplicateClick();
        // A duplicate is offered the source name followed by " (kopie)".
        QCOMPARE(w.Offered.back(), std::string("Hlavní web (kopie)"));
        QCOMPARE(w.Panel.Selected().Name, std::string("Hlavní web (kopie)"));
        // ConfigDir is joined to the file name by plain concatenation, so it ends with a
        // separator.
        QCOMPARE(TSettingsFile(w.Panel.Selected().ConfigDir + "murno.ini")
                     .ReadString(SettingKeys::Section, "FtpUserName", ""),
                 std::string("web1"));

        w.Names = {std::string("Kopie")};
        w.Panel.RenameClick();
        // A rename offers the current name as the starting text.
        QCOMPARE(w.Offered.back(), std::string("Hlavní web (kopie)"));
        QCOMPARE(w.Panel.Selected().Name, std::string("Kopie"));
        // After the rename the list is sorted again, which puts "Kopie" at row 1 ahead of
        // "Obchod".
        QCOMPARE(w.Cell(1, 0), U("Kopie"));

        // Removing asks first; no keeps the site.
        const std::string folder = w.Panel.Selected().ConfigDir;
        // Confirmation questions take Answers in order: the first "no" keeps the site and the next
        // "yes" removes it.
        w.Dialogs->Answers = {false, true};
        w.Panel.RemoveClick();
        // A refused confirmation leaves the site's settings folder on disk; the second attempt
        // deletes it.
        QVERIFY(fs::exists(folder));
        w.Panel.RemoveClick();
        QVERIFY(!fs::exists(folder));
        QCOMPARE(w.Dialogs->Shown.back().Text,
                 std::string("Opravdu chcete odebrat web „Kopie“? Jeho nastavení se smaže, "
                             "archivy a záznamy zůstanou."));
        // Two rows remain: the first site and "Obchod".
        QCOMPARE(w.Sites()->topLevelItemCount(), 2);
        // The first site stays, with the reason.
        w.Panel.Select("Hlavní web");
        // Removing the first site is refused without a question, and the root's settings file
        // stays.
        w.Panel.RemoveClick();
        QCOMPARE(
            w.Dialogs->Shown.back().Text,
            std::string("První web nelze odebrat: jeho nastavení je hlavní nastavení programu."));
        QVERIFY(fs::exists(root / "murno.ini"));
    }

    // A schedule becomes a systemd user timer for the site, follows its name and goes with it.
    void scheduleWritesTheTimer() {
        TTempDir root;
        TTempDir units;
        TSiteList(root.Path()).Add("Obchod");
        // Unit files are written into the temporary folder, with this program path used in
        // ExecStart.
        auto scheduler = std::make_shared<TSystemdScheduler>(units.Path(), "/usr/bin/murno-backup");
        TSitesWindow w(root.Path(), scheduler);
        w.Panel.Select("Obchod");
        const TSite site = w.Panel.Selected();
        // The expected outputs show how these fields are read: 3 with 4 and 15 becomes "weekly wed
        // 04:15", "OnCalendar=Wed … 04:15:00" and the cron line "15 4 * * 3".
        std::optional<TSchedule> answer = TSchedule{TSchedule::TKind::Weekly, 3, 4, 15};
        std::optional<TSchedule> offered;
        // The callback records the schedule the panel presents and answers with the scripted one.
        w.Panel.SetAskSchedule([&](const TSchedule& present) {
            offered = present;
            return answer;
        });
        // Whether a user systemd manager runs depends on the machine, so the test checks one of
        // two outcomes.
        const bool manager = scheduler->Available();
        if (manager) {
            // The question is asked only when a manager exists, so the answer is queued only then.
            w.Dialogs->Answers = {false};  // not while logged out
        }
        w.Panel.ScheduleClick();
        // A site without a schedule is presented with kind Off.
        QVERIFY(offered.has_value() && offered->Kind == TSchedule::TKind::Off);
        QCOMPARE(TSettingsFile(site.ConfigDir + "murno.ini")
                     .ReadString(SettingKeys::Section, SettingKeys::Schedule, ""),
                 std::string("weekly wed 04:15"));
        // Both unit files are written whether or not a manager is running.
        const std::string service = ReadFileBytes(scheduler->ServicePath(site));
        QVERIFY(service.find("ExecStart=\"/usr/bin/murno-backup\" --site \"Obchod\" --quiet\n") !=
                std::string::npos);
        QVERIFY(ReadFileBytes(scheduler->TimerPath(site)).find("OnCalendar=Wed *-*-* 04:15:00\n") !=
                std::string::npos);
        if (manager) {
            QVERIFY(!w.Cell(1, 4).isEmpty());
        } else {
            // Without a user manager the crontab line is offered and the list shows the plan.
            QCOMPARE(w.Dialogs->Shown.back().Text,
                     std::string("Uživatelský systemd tu neběží, plán proto nelze zapnout. "
                                 "Přidejte příkazem crontab -e tento řádek:\n15 4 * * 3 "
                                 "'/usr/bin/murno-backup' --site 'Obchod' --quiet"));
            QCOMPARE(w.Cell(1, 4), U("týdně, středa v 4:15"));
        }

        w.Names = {std::string("E-shop")};
        // The same ServicePath(site) is read after the rename, so the unit file stays in place
        // while its ExecStart switches to the new name.
        w.Panel.RenameClick();
        QVERIFY(ReadFileBytes(scheduler->ServicePath(site)).find("--site \"E-shop\"") !=
                std::string::npos);

        // One "yes" confirms the removal, which also deletes both unit files.
        w.Dialogs->Answers = {true};
        w.Panel.RemoveClick();
        QVERIFY(!fs::exists(scheduler->ServicePath(site)));
        QVERIFY(!fs::exists(scheduler->TimerPath(site)));
    }
};

MURNO_GUI_TEST_MAIN(TSitesPanelTest)
#include "TSitesPanel_test.moc"
