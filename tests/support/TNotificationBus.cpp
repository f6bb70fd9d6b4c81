/*
 * Runs the notification bus script in a temporary folder, then reads the bus address and the
 * recorded notifications back from files it writes there.
 */
#include "TNotificationBus.h"

#include <filesystem>
#include <sstream>

#include "TestFiles.h"

TNotificationBus::TNotificationBus()
    : FProcess({"/usr/bin/python3", MURNO_SOURCE_DIR "/tests/servers/notification_bus.py",
                FDir.Path()}) {}

std::string TNotificationBus::Address() const {
    // The file's content is returned as it stands, without trimming.
    return ReadFileBytes(FDir / "address");
}

std::vector<std::string> TNotificationBus::Shown() const {
    std::vector<std::string> lines;
    // No file yet means no notifications, giving an empty list.
    if (std::filesystem::exists(FDir / "notifications.jsonl")) {
        std::istringstream in(ReadFileBytes(FDir / "notifications.jsonl"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }
    return lines;
}
