#pragma once

#include "core/FileFactory.h"

namespace engine {

// The disk. A path that misses with its exact spelling is matched again one component at a
// time ignoring case, since the engine's data assume a case-insensitive file system.
class NativeFileFactory : public FileFactory {
public:
    Stream* ReadFile(const std::string& path) override;
    Stream* WriteFile(const std::string& path) override;
    Stream* OpenFile(const std::string& path) override;
    // Files only: a directory is never removed here.
    bool DeleteFile(const std::string& path) override;
    bool CreateFile(const std::string& path) override;
    // Copying a file onto itself leaves it as it is.
    bool CopyFile(const std::string& source, const std::string& destination) override;
    // Fails when the destination exists.
    bool RenameFile(const std::string& source, const std::string& destination) override;
    // The directory must be empty; recursion is FileSystem's.
    bool DeleteDir(const std::string& path, bool recursive) override;
    // The parent must exist; recursion is FileSystem's.
    bool CreateDir(const std::string& path, bool recursive) override;
    bool RenameDir(const std::string& source, const std::string& destination) override;
    int GetFileSize(const std::string& path) override;
    int GetFileType(const std::string& path) override;
    int GetFileTime(const std::string& path) override;
    int GetFileMode(const std::string& path) override;
    bool SetFileMode(const std::string& path, int mode) override;
    // Sorted, ignoring case, so that the order is the same on every machine.
    std::unique_ptr<std::vector<std::string>> LoadDir(const std::string& path) override;

    // The spelling on disk of path: each missing component is looked up ignoring case; the
    // part from the first component found neither way is kept as given.
    static std::string Locate(const std::string& path);
    // Locate's walk; found tells whether every component exists.
    static std::string Walk(const std::string& path, bool& found);
    // Where an absolute path leads once every link on the disk is followed; the part below the
    // deepest folder that exists is kept as given.
    static std::string Resolve(const std::string& path);
    // For a save that writes by name: the file a save to target replaces (a link followed) and
    // a new empty file beside it, with its permissions, to fill first and move over it. False
    // when its folder takes no new file.
    static bool CreateBeside(const std::string& target, std::string& file, std::string& temporary);
};

}  // namespace engine
