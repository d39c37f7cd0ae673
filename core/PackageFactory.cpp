/*
 * Keeps one process-wide map from lower-cased mounted paths to package entries and answers file
 * queries from it. AddPackage puts each entry under its package's directory, and reads, types and
 * listings all look paths up through FindFile. A destroyed entry leaves the map through
 * RemoveFile.
 */
#include "core/PackageFactory.h"

#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageFile.h"
#include "core/String.h"

namespace engine {

std::map<std::string, PackageFile*>& PackageFactory::MountMap() {
    // Never destroyed: packages held in statics are deleted while the process ends, and each
    // of their entries still leaves the map then.
    static auto* map = new std::map<std::string, PackageFile*>;
    return *map;
}

Stream* PackageFactory::ReadFile(const std::string& path) {
    PackageFile* file = FindFile(path);
    return file ? file->Read() : nullptr;
}

int PackageFactory::GetFileType(const std::string& path) {
    PackageFile* file = FindFile(path);
    return file ? file->type : 0;
}

std::unique_ptr<std::vector<std::string>> PackageFactory::LoadDir(const std::string& path) {
    PackageFile* file = FindFile(path);
    // Only the root is listed; any other entry or unknown path gives NULL.
    if (!file || file->type != PackageFile::TypeRoot) return nullptr;
    auto names = std::make_unique<std::vector<std::string>>();
    for (PackageFile* child : file->children) names->push_back(FileSystem::StripDir(child->name));
    return names;
}

PackageFile* PackageFactory::FindFile(const std::string& path) {
    if (path.empty()) return nullptr;
    // Keys are stored lower-cased, so lowering the query makes look-ups ignore case.
    auto found = MountMap().find(String::Lower(path));
    return found == MountMap().end() ? nullptr : found->second;
}

bool PackageFactory::AddPackage(Package* package) {
    std::string directory = String::Lower(FileSystem::StripExt(package->path));
    for (auto& [key, entry] : package->entries) {
        // With directory "/game/data", key "maps/a.txt" maps to "/game/data/maps/a.txt", and the
        // root's "" key maps to "/game/data".
        entry->fullpath = key.empty() ? directory : directory + "/" + key;
        MountMap()[entry->fullpath] = entry;
    }
    return true;
}

void PackageFactory::RemoveFile(const std::string& key, PackageFile* file) {
    auto found = MountMap().find(key);
    // A later mount may have given the key to another entry; that one stays mounted.
    if (found != MountMap().end() && found->second == file) MountMap().erase(found);
}

}  // namespace engine
