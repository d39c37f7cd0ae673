/*
 * Folds paths into one absolute form and sends each file operation to a list of back ends, built
 * once by Initialize. Each operation takes the first back end whose result counts as an answer: a
 * stream, true, a size of 0 or more, or a value above 0. Most operations resolve the path with
 * RealPath once and give that string to every back end. CopyDir walks a tree through these same
 * calls and keeps the chain of folders being copied.
 */
#include "core/FileSystem.h"

#include "core/NativeFileFactory.h"
#include "core/PackageFactory.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"

#include <unistd.h>

#include <climits>
#include <set>
#include <vector>

namespace engine {

namespace {

// The first answer of the back ends in order, or the last one's "no answer".
template <typename Result, typename Ask, typename Answered>
Result FirstAnswer(std::vector<std::unique_ptr<FileFactory>>& factories, Ask ask, Answered answered) {
    // Value-initialised, so with no back ends the result is NULL, false or 0.
    Result result{};
    for (auto& factory : factories) {
        result = ask(factory.get());
        if (answered(result)) break;
    }
    return result;
}

bool IsTrue(bool value) { return value; }
bool IsSet(Stream* stream) { return stream != nullptr; }

}  // namespace

std::vector<std::unique_ptr<FileFactory>>& FileSystem::Factories() {
    // A function-local static, built on first use.
    static std::vector<std::unique_ptr<FileFactory>> factories;
    return factories;
}

void FileSystem::Initialize() {
    static bool done = false;
    if (done) return;
    done = true;
    // The disk first, so a loose file wins over a packed one.
    Factories().push_back(std::make_unique<NativeFileFactory>());
    Factories().push_back(std::make_unique<PackageFactory>());
}

// Example: "a\\b//c/" becomes "a/b/c": the backslash turns into a slash, the repeated slash is
// dropped, and so is the trailing one.
std::string FileSystem::FixPath(const std::string& path) {
    if (path.empty()) return path;
    std::string fixed;
    fixed.reserve(path.size());
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !fixed.empty() && fixed.back() == '/') continue;
        fixed += c;
    }
    // The lone root keeps its slash: it is a directory, not nothing.
    if (fixed.size() > 1 && fixed.back() == '/') fixed.pop_back();
    return fixed;
}

std::string FileSystem::RealPath(const std::string& path) {
    std::string g = FixPath(path);
    // A starts-with test; one leading "./" is removed.
    if (g.rfind("./", 0) == 0) g = g.substr(2);
    if (g.empty() || g[0] != '/') {
        std::string cwd = GetCurrentDir();
        // Without a current directory a relative path cannot be resolved, and the result is the
        // same "" as for a climb above the root.
        if (cwd.empty()) return "";
        g = cwd + (cwd.back() == '/' ? "" : "/") + g;
    }
    std::vector<std::string> segments = String::Split(g, "/");
    // Kept segments, last first; joined once at the end so long paths stay linear. An empty
    // result so far is replaced rather than joined, so a trailing separator folds away.
    std::vector<const std::string*> kept;
    int pending = 0;
    bool rooted = false;
    // Walks from the end so that each ".." cancels the nearest real segment before it. Example:
    // "/a/b/../c" splits into "", "a", "b", "..", "c"; "c" is kept, ".." sets pending to 1, "b" is
    // skipped, "a" is kept, and the leading "" marks the root, giving "/a/c".
    for (size_t i = segments.size(); i-- > 0;) {
        const std::string& segment = segments[i];
        if (segment == ".") continue;
        if (segment == "..") {
            ++pending;
            continue;
        }
        if (pending > 0) {
            --pending;
            continue;
        }
        if (i == 0 && segment.empty()) rooted = true;
        // Example: an empty relative path with the current directory "/home" gives "/home/"; its
        // last, empty segment is kept first and then replaced by "home", so the result is "/home".
        if (kept.empty() || (kept.size() == 1 && kept[0]->empty())) kept.clear();
        kept.push_back(&segment);
    }
    // Climbing above the root consumed the leading empty segment: no path results.
    if (!rooted) return "";
    std::string r;
    for (size_t i = kept.size(); i-- > 0;) {
        r += *kept[i];
        if (i > 0) r += '/';
    }
    return r.empty() ? "/" : r;
}

std::string FileSystem::ExtractExt(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.substr(dot + 1);
}

std::string FileSystem::StripExt(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path;
    // A dot in a directory name is not an extension: the path comes back unchanged, after a notice
    // line.
    if (path.find('/', dot) != std::string::npos) {
        System::Print("WTF?");
        return path;
    }
    if (path.find('\\', dot) != std::string::npos) {
        System::Print("WTF2?");
        return path;
    }
    return path.substr(0, dot);
}

std::string FileSystem::ExtractDir(const std::string& path) {
    std::string fixed = FixPath(path);
    size_t slash = fixed.rfind('/');
    // Example: "a/b" gives "a", while "/a" gives "", since its only slash is at the start.
    return slash == std::string::npos ? "" : fixed.substr(0, slash);
}

std::string FileSystem::StripDir(const std::string& path) {
    std::string fixed = String::Replace(path, "\\", "/");
    size_t slash = fixed.rfind('/');
    // Only backslashes are turned into slashes here; repeated and trailing slashes stay, so "a/b/"
    // gives "".
    return slash == std::string::npos ? fixed : fixed.substr(slash + 1);
}

std::string FileSystem::StripAll(const std::string& path) { return StripExt(StripDir(path)); }

std::string FileSystem::GetCurrentDir() {
    // One byte more than PATH_MAX leaves room for the terminating NUL; getcwd returns NULL when
    // the directory does not fit or cannot be read.
    std::vector<char> buffer(PATH_MAX + 1);
    if (!getcwd(buffer.data(), buffer.size())) {
        System::Print("Warning: Failed to get current directory.  Check directory permissions.");
        return "";
    }
    return buffer.data();
}

bool FileSystem::ChangeDir(const std::string& path) {
    // Goes to the disk through NativeFileFactory alone, not through the back-end list.
    return chdir(NativeFileFactory::Locate(FixPath(path)).c_str()) == 0;
}

Stream* FileSystem::ReadFile(const std::string& path) {
    Initialize();
    std::string real = RealPath(path);
    // Resolved once, and every back end is asked with that same string.
    return FirstAnswer<Stream*>(Factories(), [&](FileFactory* f) { return f->ReadFile(real); }, IsSet);
}

Stream* FileSystem::WriteFile(const std::string& path) {
    Initialize();
    std::string real = RealPath(path);
    return FirstAnswer<Stream*>(Factories(), [&](FileFactory* f) { return f->WriteFile(real); }, IsSet);
}

Stream* FileSystem::OpenFile(const std::string& path) {
    Initialize();
    // The path goes to the back ends as given, without RealPath; the same holds for delete, copy,
    // rename and SetFileMode.
    return FirstAnswer<Stream*>(Factories(), [&](FileFactory* f) { return f->OpenFile(path); }, IsSet);
}

bool FileSystem::CreateFile(const std::string& path) {
    Initialize();
    std::string real = RealPath(path);
    return FirstAnswer<bool>(Factories(), [&](FileFactory* f) { return f->CreateFile(real); }, IsTrue);
}

bool FileSystem::DeleteFile(const std::string& path) {
    Initialize();
    return FirstAnswer<bool>(Factories(), [&](FileFactory* f) { return f->DeleteFile(path); }, IsTrue);
}

bool FileSystem::CopyFile(const std::string& source, const std::string& destination) {
    Initialize();
    return FirstAnswer<bool>(
        Factories(), [&](FileFactory* f) { return f->CopyFile(source, destination); }, IsTrue);
}

bool FileSystem::RenameFile(const std::string& source, const std::string& destination) {
    Initialize();
    return FirstAnswer<bool>(
        Factories(), [&](FileFactory* f) { return f->RenameFile(source, destination); }, IsTrue);
}

bool FileSystem::CreateDir(const std::string& path, bool recursive) {
    Initialize();
    std::string real = RealPath(path);
    if (!recursive) {
        return FirstAnswer<bool>(Factories(), [&](FileFactory* f) { return f->CreateDir(real, false); },
                                 IsTrue);
    }
    // Example: "/a/b" is built up as "/a" and then "/a/b".
    std::vector<std::string> segments = String::Split(real, "/");
    if (segments.size() < 2) return false;
    std::string prefix = segments[0];
    for (size_t i = 1; i < segments.size(); ++i) {
        prefix += "/" + segments[i];
        // A false result here is ignored, so a folder that already exists counts: only the check
        // below decides.
        CreateDir(prefix, false);
        if (GetFileType(prefix) != 2) return false;
    }
    return true;
}

bool FileSystem::DeleteDir(const std::string& path, bool recursive) {
    Initialize();
    return FirstAnswer<bool>(
        Factories(), [&](FileFactory* f) { return f->DeleteDir(path, recursive); }, IsTrue);
}

bool FileSystem::RenameDir(const std::string& source, const std::string& destination) {
    Initialize();
    return FirstAnswer<bool>(
        Factories(), [&](FileFactory* f) { return f->RenameDir(source, destination); }, IsTrue);
}

int FileSystem::GetFileSize(const std::string& path) {
    Initialize();
    std::string real = RealPath(path);
    return FirstAnswer<int>(Factories(), [&](FileFactory* f) { return f->GetFileSize(real); },
                            [](int size) { return size >= 0; });
}

int FileSystem::GetFileType(const std::string& path) { return FirstPositive(path, &FileFactory::GetFileType); }

int FileSystem::GetFileTime(const std::string& path) { return FirstPositive(path, &FileFactory::GetFileTime); }

int FileSystem::GetFileMode(const std::string& path) { return FirstPositive(path, &FileFactory::GetFileMode); }

int FileSystem::FirstPositive(const std::string& path, int (FileFactory::*ask)(const std::string&)) {
    Initialize();
    std::string real = RealPath(path);
    int value = FirstAnswer<int>(Factories(), [&](FileFactory* f) { return (f->*ask)(real); },
                                 [](int answer) { return answer > 0; });
    // A negative answer from the last back end comes back as 0.
    return value > 0 ? value : 0;
}

bool FileSystem::SetFileMode(const std::string& path, int mode) {
    Initialize();
    return FirstAnswer<bool>(Factories(), [&](FileFactory* f) { return f->SetFileMode(path, mode); },
                             IsTrue);
}

std::unique_ptr<std::vector<std::string>> FileSystem::LoadDir(const std::string& path) {
    Initialize();
    std::string real = RealPath(path);
    for (auto& factory : Factories()) {
        // Lists are not merged: the first back end that lists the folder hides the others' entries
        // for it.
        if (auto list = factory->LoadDir(real)) return list;
    }
    return nullptr;
}

bool FileSystem::CopyDir(const std::string& source, const std::string& destination) {
    std::vector<std::string> copying;
    // Only FixPath at the top; each level resolves its own paths in CopyTree.
    return CopyTree(FixPath(source), FixPath(destination), copying);
}

bool FileSystem::CopyTree(const std::string& s, const std::string& d,
                          std::vector<std::string>& copying) {
    std::string realsource = RealPath(s), realdestination = RealPath(d);
    if (realsource.empty() || realdestination.empty()) return false;
    // Compared where the disk's links lead, spelled as on the disk (folders that differ only in
    // case are two): a destination inside the source would be listed and copied into itself
    // without end, and so would a folder that is already being copied.
    realsource = NativeFileFactory::Resolve(realsource);
    realdestination = NativeFileFactory::Resolve(realdestination);
    // The slash appended to the source keeps "/a/bc" from counting as inside "/a/b"; the root is
    // already a prefix of every path.
    if (realdestination == realsource ||
        realdestination.rfind(realsource == "/" ? realsource : realsource + "/", 0) == 0) {
        return false;
    }
    // copying holds only the current chain of ancestors, so meeting one of them again means a link
    // has led back up the tree.
    for (const std::string& folder : copying) {
        if (folder == realsource) return false;
    }
    if (GetFileType(d) != 2 && !CreateDir(d, true)) return false;
    auto list = LoadDir(s);
    if (!list) return false;
    // Pushed only once the destination exists and the listing worked; the pop below lets sibling
    // folders still reach the same target.
    copying.push_back(realsource);
    // Names that differ only in case are one name to the calls below: the second entry would
    // be copied over the first.
    std::set<std::string> copied;
    for (const std::string& name : *list) {
        std::string from = s + "/" + name, to = d + "/" + name;
        int type = GetFileType(from);
        // Entries of type 0 are neither copied nor counted.
        if ((type == 1 || type == 2) && !copied.insert(String::Lower(name)).second) return false;
        if ((type == 1 && !CopyFile(from, to)) || (type == 2 && !CopyTree(from, to, copying))) {
            return false;
        }
    }
    copying.pop_back();
    return true;
}

std::string FileSystem::LoadText(const std::string& path) {
    Stream* stream = ReadFile(path);
    if (!stream) return "";
    // One block read is what reading byte by byte to the end gives, NUL bytes included.
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    // An empty file is never read.
    if (!text.empty()) stream->Read(text.data(), stream->GetSize());
    // The stream belongs to this call, so it is released here.
    stream->Release();
    return text;
}

}  // namespace engine
