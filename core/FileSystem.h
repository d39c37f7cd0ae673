#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class FileFactory;
class Stream;

// Paths and files. "/" separates, "\" is read as "/", and RealPath gives the one absolute,
// folded form that caches and the package mount map key on. File operations go to the back
// ends in a fixed order, the disk first and the mounted packages second, so a loose file wins.
class FileSystem {
public:
    static std::string FixPath(const std::string& path);
    // Absolute and folded; "" when the path climbs above the root.
    static std::string RealPath(const std::string& path);
    static std::string ExtractExt(const std::string& path);
    static std::string StripExt(const std::string& path);
    static std::string ExtractDir(const std::string& path);
    static std::string StripDir(const std::string& path);
    static std::string StripAll(const std::string& path);
    static std::string GetCurrentDir();
    static bool ChangeDir(const std::string& path);

    // Streams and lists belong to the caller.
    static Stream* ReadFile(const std::string& path);
    static Stream* WriteFile(const std::string& path);
    static Stream* OpenFile(const std::string& path);
    static bool CreateFile(const std::string& path);
    static bool DeleteFile(const std::string& path);
    static bool CopyFile(const std::string& source, const std::string& destination);
    static bool RenameFile(const std::string& source, const std::string& destination);
    static bool CreateDir(const std::string& path, bool recursive = false);
    static bool DeleteDir(const std::string& path, bool recursive = false);
    static bool RenameDir(const std::string& source, const std::string& destination);
    static int GetFileSize(const std::string& path);
    // 0: no such entry, 1: a regular file, 2: a directory.
    static int GetFileType(const std::string& path);
    static int GetFileTime(const std::string& path);
    static int GetFileMode(const std::string& path);
    static bool SetFileMode(const std::string& path, int mode);
    static std::unique_ptr<std::vector<std::string>> LoadDir(const std::string& path);

    // Refuses a destination inside the source tree, and stops at a link that leads back into
    // the folders being copied.
    static bool CopyDir(const std::string& source, const std::string& destination);
    // The whole file, NUL bytes included; "" when it cannot be opened.
    static std::string LoadText(const std::string& path);
    // Sets up the back ends once; every file operation calls it first.
    static void Initialize();

private:
    static std::vector<std::unique_ptr<FileFactory>>& Factories();
    // The first answer above 0 of the path resolved, else 0.
    static int FirstPositive(const std::string& path, int (FileFactory::*ask)(const std::string&));
    // CopyDir below the top; copying holds the folders being copied, as the disk resolves them.
    static bool CopyTree(const std::string& source, const std::string& destination,
                         std::vector<std::string>& copying);
};

}  // namespace engine
