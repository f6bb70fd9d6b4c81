#pragma once

#include <string>

// A small tmpfs mounted on a folder (made if missing) for as long as the object lives: a real
// file system that fills up or refuses writes. Needs root, as the tests run.
class TTmpfsMount {
  public:
    // options: tmpfs mount options, e.g. "size=64k" or "size=1m,mode=0755".
    TTmpfsMount(const std::string& folder, const std::string& options, bool readOnly = false);
    ~TTmpfsMount();
    TTmpfsMount(const TTmpfsMount&) = delete;
    TTmpfsMount& operator=(const TTmpfsMount&) = delete;

    // False when the mount was refused (the test then fails with why).
    bool Mounted() const { return FMounted; }
    const std::string& Error() const { return FError; }

  private:
    std::string FFolder;
    bool FMounted = false;
    std::string FError;
};
