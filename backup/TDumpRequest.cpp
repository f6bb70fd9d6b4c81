#include "backup/TDumpRequest.h"

#include <utility>

#include "common/TText.h"

TDumpRequest::TDumpRequest(const TdmUtils& dmUtils, TReporter& reporter, THttpOptions options)
    : FdmUtils(dmUtils), FReporter(reporter), FOptions(std::move(options)) {}

std::string TDumpRequest::DoDatabaseBackup(const std::string& BackupScript,
                                           const std::string& BackupPassword) {
    THttpClient http(FOptions);
    if (BackupScript.empty()) {
        FReporter.ToMainThread("Adresa scriptu pro vytvoření zálohy databáze nebyla zadána.");
        FReporter.ToMainThread("Databáze NEBUDE zálohována");
        return cSkipped;
    }

    FReporter.ToMainThread("Čekám na ukončení zálohy databáze (max. dvě minuty)");

    // Encoded, a blank, "&", "#", "+" or a line break in the password can neither cut the
    // query short nor add to the request.
    if (http.Get(BackupScript + "?zal=" + TText::PercentEncode(BackupPassword))) {
        std::string reply;
        for (const std::string& line : TText::SplitLines(http.Body())) {
            reply += line + "\r\n";
        }
        FReporter.ToMainThread(reply);

        std::string name = reply;
        while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) {
            name.pop_back();
        }
        if (name.find_first_of("\r\n") == std::string::npos && TdmUtils::IsValidFileName(name)) {
            return name;
        }
        FReporter.ToMainThread("Záloha databáze se nepovedla! Špatně zadané heslo?");
    } else {
        FReporter.ToMainThread("Záloha databáze se nepovedla!");
    }
    FReporter.ToMainThread("Chyba " + std::to_string(http.LastError()) + " " +
                           http.LastErrorDesc());
    return "";
}
