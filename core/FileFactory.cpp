/*
 * Gives every back-end operation the answer FileSystem reads as none: NULL streams and lists,
 * false, -1 for size and 0 for type, time and mode. FileSystem's search then moves on to the next
 * back end.
 */
#include "core/FileFactory.h"

namespace engine {

Stream* FileFactory::ReadFile(const std::string&) { return nullptr; }
Stream* FileFactory::WriteFile(const std::string&) { return nullptr; }
Stream* FileFactory::OpenFile(const std::string&) { return nullptr; }
bool FileFactory::DeleteFile(const std::string&) { return false; }
bool FileFactory::CreateFile(const std::string&) { return false; }
bool FileFactory::CopyFile(const std::string&, const std::string&) { return false; }
bool FileFactory::RenameFile(const std::string&, const std::string&) { return false; }
bool FileFactory::DeleteDir(const std::string&, bool) { return false; }
bool FileFactory::CreateDir(const std::string&, bool) { return false; }
bool FileFactory::RenameDir(const std::string&, const std::string&) { return false; }
// -1 rather than 0, since 0 is a real size and FileSystem takes any size of 0 or more as an
// answer.
int FileFactory::GetFileSize(const std::string&) { return -1; }
int FileFactory::GetFileType(const std::string&) { return 0; }
int FileFactory::GetFileTime(const std::string&) { return 0; }
int FileFactory::GetFileMode(const std::string&) { return 0; }
bool FileFactory::SetFileMode(const std::string&, int) { return false; }
std::unique_ptr<std::vector<std::string>> FileFactory::LoadDir(const std::string&) { return nullptr; }

}  // namespace engine
