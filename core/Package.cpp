#include "core/Package.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "core/NativeFileFactory.h"
#include "core/PackageFactory.h"
#include "core/PackageFile.h"
#include "core/String.h"
#include "core/System.h"

#include <unzip.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace engine {

namespace {

// minizip refuses an archive without entries; such an archive is only its end record.
bool IsEmptyArchive(const std::string& path) {
    constexpr size_t RecordSize = 22, MaxComment = 65535;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    std::streamoff size = file.tellg();
    if (size < static_cast<std::streamoff>(RecordSize) || size > static_cast<std::streamoff>(RecordSize + MaxComment)) {
        return false;
    }
    file.seekg(0);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() != static_cast<size_t>(size)) return false;
    auto word = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    for (size_t at = bytes.size() - RecordSize + 1; at-- > 0;) {
        if (bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 5 && bytes[at + 3] == 6) {
            return at + RecordSize + word(at + 20) == bytes.size() && word(at + 8) == 0 && word(at + 10) == 0;
        }
    }
    return false;
}

// The key an entry's name is looked up by. Every path is folded before its look-up: "\\"
// becomes "/", and empty and "." segments go, as archives made on some systems store them. A
// name whose ".." climbs out of the package keeps its stored spelling, which nothing reaches.
std::string EntryKey(const std::string& name) {
    std::string stored = String::Replace(name, "\\", "/");
    std::vector<std::string> kept;
    for (const std::string& segment : String::Split(stored, "/")) {
        if (segment.empty() || segment == ".") continue;
        if (segment != "..") {
            kept.push_back(segment);
        } else if (kept.empty()) {
            return stored;
        } else {
            kept.pop_back();
        }
    }
    // A name of no file at all would take the root's key.
    if (kept.empty()) return stored;
    std::string key = kept[0];
    for (size_t i = 1; i < kept.size(); ++i) key += "/" + kept[i];
    // A folder's entry stays apart from a file of its name.
    return stored.back() == '/' ? key + "/" : key;
}

// Whether what was written to the file is on the disk: the archive library closes it without.
bool Synced(const std::string& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

Package* Package::Load(const std::string& path, const std::string& password) {
    auto* package = new Package;
    package->path = FileSystem::RealPath(path);
    package->password = password;
    System::Print(package->path);
    if (!package->Reload()) {
        delete package;
        return nullptr;
    }
    PackageFactory::AddPackage(package);
    return package;
}

Package::~Package() {
    if (!Close()) {
        modified = false;
        Close();
    }
}

bool Package::Reload() {
    bool mounted = root && !root->fullpath.empty();
    if (archive) {
        unzClose(archive);
        archive = nullptr;
    }
    DeleteEntries();
    std::string file = NativeFileFactory::Locate(path);
    // Only a regular file is opened: a pipe would wait for a writer that may never come.
    bool regular = FileSystem::GetFileType(path) == 1;
    archive = regular ? unzOpen(file.c_str()) : nullptr;
    if (!archive && (!regular || !IsEmptyArchive(file))) {
        System::Print("Failed to load " + path);
        return false;
    }
    archivesize = FileSystem::GetFileSize(path);
    root = new PackageFile;
    root->owner = this;
    root->type = PackageFile::TypeRoot;
    entries[""] = root;
    // minizip leaves out the NUL when a name fills its buffer: this one holds the longest name a
    // 16-bit length allows, and its NUL.
    std::vector<char> name(65536), extra(10240), comment(10240);
    for (int more = archive ? unzGoToFirstFile(archive) : UNZ_END_OF_LIST_OF_FILE; more == UNZ_OK;
         more = unzGoToNextFile(archive)) {
        unz_file_info info;
        if (unzGetCurrentFileInfo(archive, &info, name.data(), name.size(), extra.data(), extra.size(),
                                  comment.data(), comment.size()) != UNZ_OK) {
            continue;
        }
        // A stored name that is empty would take the root's key, and nothing could reach it.
        if (name[0] == '\0') continue;
        unz_file_pos position;
        unzGetFilePos(archive, &position);
        auto* entry = new PackageFile;
        entry->owner = this;
        entry->type = PackageFile::TypeFile;
        entry->name = name.data();
        entry->directoryoffset = position.pos_in_zip_directory;
        entry->directoryindex = position.num_of_file;
        // Two stored names equal but for case: the later one takes the key.
        std::string key = String::Lower(EntryKey(entry->name));
        if (auto old = entries.find(key); old != entries.end()) delete old->second;
        entries[key] = entry;
    }
    if (mounted) PackageFactory::AddPackage(this);
    return true;
}

bool Package::Close() {
    if (modified && !Save()) return false;
    if (archive) unzClose(archive);
    archive = nullptr;
    DeleteEntries();
    return true;
}

void Package::DeleteEntries() {
    for (auto& [key, entry] : entries) delete entry;
    entries.clear();
    root = nullptr;
}

bool Package::Save() {
    // Everything is read into memory first: the archive is still the source of the entries.
    for (auto& [key, entry] : entries) {
        if (entry->type != PackageFile::TypeFile || entry->contents) continue;
        BankStream* stream = entry->Read();
        if (!stream) return false;
        entry->contents = stream->TakeBank();
        stream->Release();
    }
    // Written beside the archive and moved over it only when complete, so a failure in the
    // middle leaves the old archive whole. A link is followed to the file it names, and the copy
    // gets that file's permissions before anything is written: the entries go out decrypted.
    std::string file, temporary;
    const bool created =
        NativeFileFactory::CreateBeside(NativeFileFactory::Locate(path), file, temporary);
    zipFile out = created ? zipOpen(temporary.c_str(), APPEND_STATUS_CREATE) : nullptr;
    if (!out) {
        if (created) std::remove(temporary.c_str());
        System::Print("Error: Failed to save package \"" + path + "\".");
        return false;
    }
    bool good = true;
    for (auto& [key, entry] : entries) {
        if (!entry->contents) continue;
        Bank* bank = entry->contents;
        good = zipOpenNewFileInZip(out, entry->name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                                   0) == ZIP_OK &&
               zipWriteInFileInZip(out, bank->GetData(), static_cast<unsigned>(bank->GetSize())) == ZIP_OK &&
               zipCloseFileInZip(out) == ZIP_OK;
        if (!good) break;
    }
    if (zipClose(out, nullptr) != ZIP_OK) good = false;
    good = good && Synced(temporary);
    if (good && archive) {
        unzClose(archive);
        archive = nullptr;
    }
    if (!good || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        System::Print("Error: Failed to save package \"" + path + "\".");
        if (!archive) archive = unzOpen(file.c_str());
        return false;
    }
    modified = false;
    return true;
}

}  // namespace engine
