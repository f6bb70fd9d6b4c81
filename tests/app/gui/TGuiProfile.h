#pragma once

#include <QApplication>
#include <QTest>
#include <string>

#include "settings/TdmUtils.h"
#include "support/TTempDir.h"

// A throwaway user profile: its own configuration and data folders and settings file.
class TGuiProfile {
  public:
    TGuiProfile();

    const TdmUtils& Utils() const { return FUtils; }
    std::string Read(const char* key, const std::string& def = "<missing>") const;
    int ReadInt(const char* key, int def) const;
    void Write(const char* key, const std::string& value) const;
    void WriteInt(const char* key, int value) const;
    bool SettingsFileExists() const;
    std::string SettingsText() const;

  private:
    TTempDir FDir;
    TdmUtils FUtils;
};

// main() for a GUI test: the offscreen platform and a HOME of its own, so nothing touches the
// real user's settings, then the Qt Test run.
void PrepareGuiTestEnvironment();

#define MURNO_GUI_TEST_BODY(TestClass)         \
    PrepareGuiTestEnvironment();               \
    QApplication application(argc, argv);      \
    QApplication::setApplicationName("murno"); \
    TestClass test;                            \
    return QTest::qExec(&test, argc, argv);

#define MURNO_GUI_TEST_MAIN(TestClass) \
    int main(int argc, char* argv[]) { \
        MURNO_GUI_TEST_BODY(TestClass) \
    }
