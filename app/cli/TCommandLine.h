#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The command-line tool for scheduled backups: one backup with the window's settings, or
// one settings change or query. Run returns the process exit status.
class TCommandLine {
  public:
    static constexpr int cArchiveWritten = 0;
    static constexpr int cBackupFailed = 1;
    static constexpr int cUnusable = 2;  // settings or command line
    static constexpr int cBackupRunning = 3;

    TCommandLine(std::vector<std::string> args, std::istream& in, std::ostream& out,
                 std::ostream& err);
    int Run();

  private:
    int Backup();
    int Set(const std::string& assignment);
    int SetPassword(const std::string& key);
    int Get(const std::string& key);
    int Help();
    int Usage(const std::string& error);

    std::vector<std::string> FArgs;
    std::istream& FIn;
    std::ostream& FOut;
    std::ostream& FErr;
};
