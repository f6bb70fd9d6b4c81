#pragma once

#include <string>
#include <vector>

#include "sites/TSite.h"

// The sites of one person. The first site is the settings folder the program has always
// used (rootConfigDir); every further site is a folder "sites/<id>/" inside it, holding
// the same files. A site's name is stored in its own settings file, so renaming moves nothing.
class TSiteList {
  public:
    static constexpr const char* cFirstId = "default";

    explicit TSiteList(std::string rootConfigDir);

    // The first site, then the others by name.
    std::vector<TSite> Sites() const;
    // The site of this name (without regard to case). Throws EMurnoError (Settings)
    // naming the sites there are.
    TSite Find(const std::string& name) const;

    // A new empty site. Throws EMurnoError (Settings) for a name that is empty, has control
    // characters, is too long or is taken.
    TSite Add(const std::string& name);
    // A new site with the settings and trusted servers of `from`, but no password and no
    // password key: passwords are typed again for the copy.
    TSite Duplicate(const std::string& from, const std::string& name);
    TSite Rename(const std::string& from, const std::string& name);
    // Removes the site's settings folder. Its archives and records live in the data folder
    // and stay. The first site cannot be removed.
    void Remove(const std::string& name);

    // Trimmed and checked as Add checks it; `except` is the id of a site that may keep it.
    std::string CheckedName(const std::string& typed, const std::string& except = {}) const;

  private:
    std::string SitesDir() const;
    std::string NewId(const std::string& name) const;
    TSite Create(const std::string& name);

    std::string FRoot;
};
