#pragma once

#include "core/FileFactory.h"

#include <map>
#include <string>

namespace engine {

class Package;
class PackageFile;

// The mounted packages, read-only: reads, types and listings come from one process-wide map of
// lower-cased absolute paths; every other operation gives no answer.
class PackageFactory : public FileFactory {
public:
    Stream* ReadFile(const std::string& path) override;
    int GetFileType(const std::string& path) override;
    std::unique_ptr<std::vector<std::string>> LoadDir(const std::string& path) override;

    // The entry mounted under the resolved path, ignoring case; NULL for the empty path.
    static PackageFile* FindFile(const std::string& path);
    // Mounts the package's root and entries under its path without the extension; a later
    // mount of the same key replaces the earlier one.
    static bool AddPackage(Package* package);
    // Unmounts the key when it still maps to this entry.
    static void RemoveFile(const std::string& key, PackageFile* file);

private:
    static std::map<std::string, PackageFile*>& MountMap();
};

}  // namespace engine
