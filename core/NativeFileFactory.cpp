#include "core/NativeFileFactory.h"

#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace engine {

namespace {

bool Exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The entry of folder whose name equals name ignoring case; the first in byte order wins.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return "";
    std::string wanted = String::Lower(name), found;
    while (dirent* entry = readdir(listing)) {
        std::string candidate = entry->d_name;
        if (String::Lower(candidate) == wanted && (found.empty() || candidate < found)) found = candidate;
    }
    closedir(listing);
    return found;
}

// Opening and deleting get the caller's path unresolved; its "\" still separates folders.
std::string Separated(const std::string& path) { return String::Replace(path, "\\", "/"); }

Stream* Open(const std::string& path, const char* how, int mode) {
    std::FILE* file = std::fopen(path.c_str(), how);
    if (!file) return nullptr;
    return new Stream(file, mode);
}

// A new file beside path that a save fills before it replaces path; created with the mode
// path has, or the one a new file would get. -1 when the folder takes no new file.
int CreateFileBeside(const std::string& path, const struct stat* existing, std::string& name) {
    static unsigned counter = 0;
    // The empty path names no file (a path that climbed above the root resolves to it); a save
    // to it would only fail when it is closed.
    if (path.empty()) return -1;
    // A name longer than any folder takes can never be saved: the copy beside it, cut short,
    // would be made and filled only for the save to fail when it is closed.
    if (path.size() - (path.rfind('/') + 1) > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix =
            "." + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".saving";
        // A long file name is cut to leave room for the suffix: a name the folder refuses would
        // send the save to the file itself, emptied before anything is written.
        size_t start = path.rfind('/') + 1;
        size_t keep = std::min(path.size() - start, size_t(NAME_MAX) - suffix.size());
        name = path.substr(0, start + keep) + suffix;
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0 && existing) fchmod(fd, existing->st_mode & 07777);
        return fd;
    }
    return -1;
}

// Opens "w+b" what a save to target writes. A regular file is written beside itself, in
// temporary, and file is what the finished copy replaces, so that a save that fails part-way
// leaves the old one whole; a link is followed to the file it names. Devices, pipes, folders,
// files we may not write and files whose folder takes no new file are opened in place, as they
// always were, and temporary stays empty.
// The file a save to target replaces: target with its links followed when it exists; status is
// what stat gives for it.
std::string SavedFile(const std::string& target, struct stat& status, bool& exists) {
    exists = stat(target.c_str(), &status) == 0;
    std::string file = target;
    if (exists) {
        char* resolved = realpath(target.c_str(), nullptr);
        if (resolved) file = resolved;
        std::free(resolved);
    }
    return file;
}

std::FILE* OpenForSaving(const std::string& target, std::string& temporary, std::string& file) {
    struct stat status;
    bool exists = false;
    file = SavedFile(target, status, exists);
    const bool dangling = !exists && lstat(target.c_str(), &status) == 0;
    const bool inplace =
        (exists && (!S_ISREG(status.st_mode) || access(file.c_str(), W_OK) != 0)) || dangling;
    int fd = inplace ? -1 : CreateFileBeside(file, exists ? &status : nullptr, temporary);
    if (fd < 0) {
        temporary.clear();
        // On a disk too full for the copy, the file emptied in place would lose its old
        // contents to a save that most likely cannot finish either.
        if (!inplace && exists && (errno == ENOSPC || errno == EDQUOT)) return nullptr;
        return std::fopen(target.c_str(), "w+b");
    }
    std::FILE* opened = fdopen(fd, "w+b");
    if (!opened) {
        close(fd);
        unlink(temporary.c_str());
    }
    return opened;
}

// The exact spelling first; only a miss pays for the walk that ignores case.
bool Stat(const std::string& path, struct stat& status) {
    // A zero byte would end the name early (see Locate).
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    if (stat(path.c_str(), &status) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    bool found = false;
    std::string located = NativeFileFactory::Walk(path, found);
    return found && stat(located.c_str(), &status) == 0;
}

// rename(2) replaces an existing destination; this refuses instead.
bool RenameWithoutReplacing(const std::string& source, const std::string& destination) {
    std::string from = NativeFileFactory::Locate(FileSystem::FixPath(source));
    std::string wanted = FileSystem::FixPath(destination);
    std::string to = NativeFileFactory::Locate(wanted);
    struct stat fromstatus, tostatus;
    if (lstat(from.c_str(), &fromstatus) != 0) return false;
    if (lstat(to.c_str(), &tostatus) == 0) {
        // The one existing destination allowed is the source itself under another case.
        std::string folder = FileSystem::ExtractDir(wanted);
        std::string spelled = folder.empty() ? wanted : NativeFileFactory::Locate(folder) + "/" + FileSystem::StripDir(wanted);
        if (fromstatus.st_ino != tostatus.st_ino || fromstatus.st_dev != tostatus.st_dev ||
            String::Lower(spelled) != String::Lower(from)) {
            return false;
        }
        return spelled == from || std::rename(from.c_str(), spelled.c_str()) == 0;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string NativeFileFactory::Locate(const std::string& path) {
    // The system reads a name only up to a zero byte, so such a path would open another file
    // than it names: it names none.
    if (path.find('\0') != std::string::npos) return "";
    bool found = false;
    return path.empty() || Exists(path) ? path : Walk(path, found);
}

std::string NativeFileFactory::Walk(const std::string& path, bool& found) {
    found = true;
    std::vector<std::string> parts;
    for (std::string& part : String::Split(path, "/")) {
        if (!part.empty()) parts.push_back(std::move(part));
    }
    std::string root = !path.empty() && path[0] == '/' ? "/" : "";
    auto join = [](std::string& result, const std::string& part) {
        if (!result.empty() && result.back() != '/') result.push_back('/');
        result.append(part);
    };
    // The longest prefix spelled as on disk, looked for from the end: paths are mostly a deep
    // folder that exists and a short tail that may not.
    size_t exact = parts.empty() ? 0 : parts.size() - 1;
    std::string result;
    for (; exact > 0; --exact) {
        result = root;
        for (size_t i = 0; i < exact; ++i) join(result, parts[i]);
        if (Exists(result)) break;
    }
    if (exact == 0) result = root;
    for (size_t i = exact; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string folder = result.empty() ? "." : result;
        join(result, part);
        if (!found || part == "." || part == ".." || Exists(result)) continue;
        std::string match = FindIgnoringCase(folder, part);
        // From the first component missing either way on, the path is kept as given.
        if (match.empty()) {
            found = false;
        } else {
            result.replace(result.size() - part.size(), part.size(), match);
        }
    }
    if (path.size() > 1 && path.back() == '/') result.push_back('/');
    return result;
}

std::string NativeFileFactory::Resolve(const std::string& path) {
    std::string head = path, tail;
    while (!head.empty()) {
        if (char* found = realpath(Locate(head).c_str(), nullptr)) {
            std::string resolved = found;
            std::free(found);
            return resolved == "/" && !tail.empty() ? tail : resolved + tail;
        }
        size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/") break;
        tail = head.substr(slash) + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
    return path;
}

bool NativeFileFactory::CreateBeside(const std::string& target, std::string& file,
                                     std::string& temporary) {
    struct stat status;
    bool exists = false;
    file = SavedFile(target, status, exists);
    int fd = CreateFileBeside(file, exists ? &status : nullptr, temporary);
    if (fd < 0) return false;
    close(fd);
    return true;
}

Stream* NativeFileFactory::ReadFile(const std::string& path) {
    if (GetFileType(path) != 1) return nullptr;
    return Open(Locate(path), "rb", Stream::ModeRead);
}

Stream* NativeFileFactory::WriteFile(const std::string& path) {
    std::string temporary, file;
    std::FILE* opened = OpenForSaving(Locate(path), temporary, file);
    if (!opened) return nullptr;
    Stream* stream = new Stream(opened, Stream::ModeWrite);
    if (!temporary.empty()) stream->SaveOver(temporary, file);
    return stream;
}

Stream* NativeFileFactory::OpenFile(const std::string& path) {
    return Open(Locate(Separated(path)), "r+b", Stream::ModeReadWrite);
}

bool NativeFileFactory::DeleteFile(const std::string& path) {
    return unlink(Locate(Separated(path)).c_str()) == 0;
}

bool NativeFileFactory::CreateFile(const std::string& path) {
    std::FILE* file = std::fopen(Locate(path).c_str(), "wb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool NativeFileFactory::CopyFile(const std::string& source, const std::string& destination) {
    std::string from = Locate(FileSystem::FixPath(source));
    std::string to = Locate(FileSystem::FixPath(destination));
    if (GetFileType(from) != 1) return false;
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    // Opening the destination for writing would empty a source that is the same file.
    struct stat instatus, outstatus;
    if (fstat(fileno(in), &instatus) == 0 && stat(to.c_str(), &outstatus) == 0 &&
        instatus.st_dev == outstatus.st_dev && instatus.st_ino == outstatus.st_ino) {
        std::fclose(in);
        return true;
    }
    std::string temporary, file;
    std::FILE* out = OpenForSaving(to, temporary, file);
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buffer[65536];
    bool good = true;
    while (good) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0 && std::fwrite(buffer, 1, n, out) != n) good = false;
        if (n < sizeof buffer) {
            if (std::ferror(in)) good = false;
            break;
        }
    }
    std::fclose(in);
    if (!temporary.empty()) {
        if (good && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) good = false;
        if (std::fclose(out) != 0) good = false;
        // The destination is replaced only by a whole copy.
        if (!good || std::rename(temporary.c_str(), file.c_str()) != 0) {
            unlink(temporary.c_str());
            return false;
        }
        return true;
    }
    bool regular = fstat(fileno(out), &outstatus) == 0 && S_ISREG(outstatus.st_mode);
    if (std::fclose(out) != 0) good = false;
    // A copy that could not be finished is not left behind as if it were one. Through a link
    // the copy went into the file it names: that file goes, the link stays.
    if (!good && regular) {
        char* written = realpath(to.c_str(), nullptr);
        unlink(written ? written : to.c_str());
        std::free(written);
    }
    return good;
}

bool NativeFileFactory::RenameFile(const std::string& source, const std::string& destination) {
    return RenameWithoutReplacing(source, destination);
}

bool NativeFileFactory::DeleteDir(const std::string& path, bool) {
    return rmdir(Locate(FileSystem::FixPath(path)).c_str()) == 0;
}

bool NativeFileFactory::CreateDir(const std::string& path, bool) {
    return mkdir(Locate(FileSystem::FixPath(path)).c_str(), 0777) == 0;
}

bool NativeFileFactory::RenameDir(const std::string& source, const std::string& destination) {
    return RenameWithoutReplacing(source, destination);
}

int NativeFileFactory::GetFileSize(const std::string& path) {
    struct stat status;
    if (!Stat(FileSystem::FixPath(path), status)) return -1;
    return status.st_size > INT_MAX ? INT_MAX : static_cast<int>(status.st_size);
}

int NativeFileFactory::GetFileType(const std::string& path) {
    struct stat status;
    if (!Stat(path, status)) return 0;
    if (S_ISDIR(status.st_mode)) return 2;
    if (S_ISREG(status.st_mode)) return 1;
    return 0;
}

int NativeFileFactory::GetFileTime(const std::string& path) {
    struct stat status;
    if (!Stat(FileSystem::FixPath(path), status)) return -1;
    // Seconds as a signed 32-bit value, as the engine's interface keeps them.
    return static_cast<int>(status.st_mtime);
}

int NativeFileFactory::GetFileMode(const std::string& path) {
    struct stat status;
    if (!Stat(FileSystem::FixPath(path), status)) return -1;
    return static_cast<int>(status.st_mode);
}

bool NativeFileFactory::SetFileMode(const std::string& path, int mode) {
    return chmod(Locate(FileSystem::FixPath(path)).c_str(), static_cast<mode_t>(mode)) == 0;
}

std::unique_ptr<std::vector<std::string>> NativeFileFactory::LoadDir(const std::string& path) {
    std::string folder = Locate(FileSystem::FixPath(path));
    DIR* listing = opendir(folder.c_str());
    if (!listing) return nullptr;
    auto names = std::make_unique<std::vector<std::string>>();
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    closedir(listing);
    std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
        std::string la = String::Lower(a), lb = String::Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

}  // namespace engine
