#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Stream;

// A file back end. Every operation answers "no answer" here (NULL, false, -1 or 0), so a back
// end overrides only what it serves and FileSystem asks the next one for the rest.
class FileFactory {
public:
    virtual ~FileFactory() = default;

    virtual Stream* ReadFile(const std::string& path);
    // Opens for writing, emptying the file.
    virtual Stream* WriteFile(const std::string& path);
    // Opens for reading and writing in place.
    virtual Stream* OpenFile(const std::string& path);
    virtual bool DeleteFile(const std::string& path);
    virtual bool CreateFile(const std::string& path);
    virtual bool CopyFile(const std::string& source, const std::string& destination);
    virtual bool RenameFile(const std::string& source, const std::string& destination);
    virtual bool DeleteDir(const std::string& path, bool recursive);
    virtual bool CreateDir(const std::string& path, bool recursive);
    virtual bool RenameDir(const std::string& source, const std::string& destination);
    virtual int GetFileSize(const std::string& path);
    // 0: no such entry, 1: a regular file, 2: a directory.
    virtual int GetFileType(const std::string& path);
    // Seconds since 1970-01-01 UTC.
    virtual int GetFileTime(const std::string& path);
    virtual int GetFileMode(const std::string& path);
    virtual bool SetFileMode(const std::string& path, int mode);
    // Bare entry names without "." and ".."; NULL when the directory cannot be listed.
    virtual std::unique_ptr<std::vector<std::string>> LoadDir(const std::string& path);
};

}  // namespace engine
