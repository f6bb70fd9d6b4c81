/*
 * Builds a throwaway hosting account in a TTempDir. A Python script generates the site under
 * "hosting/", an FTP server serves that folder, and a PHP web server runs the dump script, which
 * writes dumps into the site's dump folder and a copy of each into "dump-copies/". The site's
 * digest is recorded once in the constructor, and ExpectedArchive later adds the copy of a named
 * dump to it. The servers report their own ports, so FtpAddress, ScriptUrl and ConfigureOwner give
 * new values after each restart.
 */
#include "TSampleHosting.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TProcessRun.h"
#include "TestFiles.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"

namespace {

const std::string cPython = "/usr/bin/python3";

std::vector<std::string> Digest(const std::vector<std::string>& args) {
    // Runs zip_digest.py with the given arguments and returns its output lines sorted, so two
    // digests compare equal whatever order the script lists files in; a non-zero exit throws with
    // the script's stderr.
    std::vector<std::string> argv = {cPython, SourcePath("tests/servers/zip_digest.py")};
    argv.insert(argv.end(), args.begin(), args.end());
    const TProcessRun run = TProcessRun::Run(argv);
    if (run.ExitCode != 0) {
        throw std::runtime_error("zip_digest.py failed: " + run.Err);
    }
    std::vector<std::string> lines;
    std::istringstream text(run.Out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator yields entries in no set order, so the names are sorted to make lists
    // comparable.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The initializers rely on the declaration order in the class: FRoot is built before FWebFolder,
// and FWebFolder before FDumpFolder, since each path is built from the one before.
TSampleHosting::TSampleHosting(const std::vector<std::string>& ftpOptions)
    : FWebFolder(FRoot.Path() + "hosting/www/"),
      FDumpFolder(FWebFolder + "zalohy-db/"),
      FDumpCopies(FRoot.Path() + "dump-copies/") {
    const TProcessRun site = TProcessRun::Run(
        {cPython, SourcePath("tests/servers/sample_site.py"), "--root", FRoot.Path() + "hosting"});
    if (site.ExitCode != 0) {
        throw std::runtime_error("sample_site.py failed: " + site.Err);
    }
    std::filesystem::create_directories(FDumpCopies);
    // The digest is taken before either server starts, so no dump written by the script is part of
    // it.
    FSite = Digest({"--dir", FWebFolder});

    RestartFtp(ftpOptions);
    RestartWeb();
}

void TSampleHosting::RestartWeb() {
    // Resetting first stops the old server before the new one starts; plain assignment would
    // construct the new one while the old one still runs.
    FWeb.reset();
    FWeb = std::make_unique<TServerProcess>(std::vector<std::string>{
        cPython, SourcePath("tests/servers/php_server.py"), "--docroot",
        SourcePath("tests/servers/sample_dump"), "--env",
        std::string("MURNO_SAMPLE_PASSWORD=") + cScriptPassword, "--env",
        "MURNO_SAMPLE_DUMP_DIR=" + FDumpFolder, "--env", "MURNO_SAMPLE_DUMP_COPY=" + FDumpCopies,
        "--error-log", FRoot.Path() + "php-errors.log"});
}

std::string TSampleHosting::FtpAddress() const {
    return "127.0.0.1:" + std::to_string(FFtp->Port());
}

void TSampleHosting::ConfigureOwner(const TdmUtils& utils) const {
    namespace K = SettingKeys;
    TSettingsFile ini(utils.AppCfgFile());
    ini.WriteString(K::Section, K::FtpAddress, FtpAddress());
    ini.WriteString(K::Section, K::FtpUserName, cFtpUser);
    // Both passwords are stored through utils.ToFish. The address and script URL carry the current
    // ports, so this must be called again after a restart.
    ini.WriteString(K::Section, K::FtpPassword, utils.ToFish(cFtpPassword));
    ini.WriteString(K::Section, K::FtpDir, cFtpDir);
    ini.WriteString(K::Section, K::BackupScript, ScriptUrl());
    ini.WriteString(K::Section, K::BackupPassword, utils.ToFish(cScriptPassword));
    ini.WriteString(K::Section, K::DbBackupDir, cDumpDir);
}

std::string TSampleHosting::ScriptUrl() const {
    return "http://127.0.0.1:" + std::to_string(FWeb->Port()) + "/dump.php";
}

std::vector<std::string> TSampleHosting::FtpCommands() const {
    std::vector<std::string> lines;
    std::ifstream log(FRoot.Path() + "ftp-commands.log");
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> TSampleHosting::Dumps() const {
    std::vector<std::string> names = FileNames(FDumpFolder);
    // The ".htaccess" file in the dump folder is not a dump, so it is dropped from the list.
    std::erase(names, ".htaccess");
    return names;
}

std::vector<std::string> TSampleHosting::WrittenDumps() const {
    return FileNames(FDumpCopies);
}

void TSampleHosting::StopFtp() {
    FFtp->Stop();
}

void TSampleHosting::RestartFtp(const std::vector<std::string>& switches) {
    std::vector<std::string> command = {cPython,      SourcePath("tests/servers/ftp_server.py"),
                                        "--root",     FRoot.Path() + "hosting",
                                        "--user",     cFtpUser,
                                        "--password", cFtpPassword,
                                        "--log",      FRoot.Path() + "ftp-commands.log"};
    command.insert(command.end(), switches.begin(), switches.end());
    FFtp.reset();  // stops the one before
    FFtp = std::make_unique<TServerProcess>(command);
}

std::vector<std::string> TSampleHosting::ExpectedArchive(const std::string& dumpName) const {
    std::vector<std::string> expected = FSite;
    if (!dumpName.empty()) {
        for (const auto& line : Digest({"--dir", FDumpCopies})) {
            // Lines read "<sha256> <size> <name>", and the name starts one past the second space.
            // For "ab 12 x.sql" the second space is at 5, so the name starts at 6 and the kept
            // prefix is "ab 12 ".
            const size_t name = line.find(' ', line.find(' ') + 1) + 1;
            if (line.substr(name) == dumpName) {
                // The copy's hash and size are reused under the path the dump has inside the site
                // archive.
                expected.push_back(line.substr(0, name) + "zalohy-db/" + dumpName);
            }
        }
        // If nothing was appended, no copy with that name exists, and this throws instead of
        // returning the bare site.
        if (expected.size() == FSite.size()) {
            throw std::runtime_error("the script wrote no dump named " + dumpName);
        }
    }
    // Sorted again because an appended line need not sort after the site's lines.
    std::sort(expected.begin(), expected.end());
    return expected;
}

std::vector<std::string> TSampleHosting::ArchiveContents(const std::string& archive) {
    return Digest({archive});
}
