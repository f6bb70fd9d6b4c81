/*
 * Starts tcp_relay.py in front of targetPort and parses its log into one record per ended
 * connection, sorted by connection number.
 */
#include "TTcpRelay.h"

#include <filesystem>
#include <map>
#include <sstream>

#include "TestFiles.h"

// FDir is declared before FProcess, so the log path exists when the command is built.
TTcpRelay::TTcpRelay(int targetPort, int64_t cutAfter, int cuts)
    : FProcess(std::make_unique<TServerProcess>(std::vector<std::string>{
          "/usr/bin/python3", SourcePath("tests/servers/tcp_relay.py"), "--target",
          std::to_string(targetPort), "--cut-after", std::to_string(cutAfter), "--cuts",
          std::to_string(cuts), "--log", FDir / "relay.log"})) {}

std::vector<TTcpRelay::TConnection> TTcpRelay::Connections() const {
    // No log file yet means no connection has ended, which gives an empty list.
    if (!std::filesystem::exists(FDir / "relay.log")) {
        return {};
    }
    // "<number> down=<bytes> up=<bytes> cut|closed", appended as each connection ends.
    std::map<int, TConnection> byNumber;
    std::istringstream log(ReadFileBytes(FDir / "relay.log"));
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        int number = 0;
        std::string down;
        std::string up;
        std::string end;
        // down.substr(5) skips "down=" and up.substr(3) skips "up=": "3 down=1024 up=80 cut" gives
        // Down 1024, Up 80, Cut true.
        fields >> number >> down >> up >> end;
        byNumber[number] = {std::stoll(down.substr(5)), std::stoll(up.substr(3)), end == "cut"};
    }
    std::vector<TConnection> connections;
    // std::map iterates by number ascending, so the records come out in opening order though the
    // log is in ending order; a repeated number keeps its last line.
    for (const auto& [number, connection] : byNumber) {
        connections.push_back(connection);
    }
    return connections;
}
