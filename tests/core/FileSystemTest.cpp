#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/NativeFileFactory.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"

#include "FullAfter.h"
#include "InTempDir.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace engine;
using Names = std::vector<std::string>;

namespace {

using test::FullAfter;
using test::Get;
using test::InTempDir;
using test::Put;

// A folder tree as the engine's calls should leave it. Names are found ignoring case, as the
// engine finds them on the disk; a new entry keeps the spelling it was made with.
struct Tree {
    bool folder = true;
    std::string bytes;
    std::map<std::string, Tree> entries;

    static Tree File() {
        Tree file;
        file.folder = false;
        return file;
    }

    Tree* Entry(const std::string& name, std::string* spelled = nullptr) {
        if (!folder) return nullptr;
        for (auto& [key, entry] : entries) {
            if (String::Lower(key) != String::Lower(name)) continue;
            if (spelled) *spelled = key;
            return &entry;
        }
        return nullptr;
    }
    // The entry at the first count parts of the path, or NULL.
    Tree* At(const Names& path, size_t count) {
        Tree* at = this;
        for (size_t i = 0; i < count && at; ++i) at = at->Entry(path[i]);
        return at;
    }
    // The path spelled as its existing entries are.
    Names Spelled(Names path) {
        Tree* at = this;
        for (std::string& part : path) {
            at = at ? at->Entry(part, &part) : nullptr;
        }
        return path;
    }
    // What a recursive CreateDir leaves: false at the first part that is a file.
    bool MakeFolders(const Names& path) {
        Tree* at = this;
        for (const std::string& part : path) {
            if (!at->Entry(part)) at->entries[part] = Tree{};
            at = at->Entry(part);
            if (!at->folder) return false;
        }
        return true;
    }
    // What CopyDir leaves, entry by entry in the order the listing gives.
    bool CopyInto(const Tree& from, const Names& path) {
        if (!MakeFolders(path)) return false;
        Tree* to = At(path, path.size());
        for (const std::string& name : Listing(from)) {
            const Tree& source = from.entries.at(name);
            Tree* target = to->Entry(name);
            if (source.folder) {
                Names inner = path;
                inner.push_back(name);
                if (!CopyInto(source, inner)) return false;
            } else if (target && target->folder) {
                return false;
            } else if (target) {
                target->bytes = source.bytes;
            } else {
                to->entries[name] = source;
            }
        }
        return true;
    }
    static Names Listing(const Tree& tree) {
        Names names;
        for (const auto& [name, entry] : tree.entries) names.push_back(name);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return String::Lower(a) != String::Lower(b) ? String::Lower(a) < String::Lower(b)
                                                        : a < b;
        });
        return names;
    }
};

// Every listing, type, size and file's bytes under folder agree with the tree.
void ExpectTree(const Tree& tree, const std::string& folder, const std::string& where) {
    auto list = FileSystem::LoadDir(folder);
    ASSERT_NE(list, nullptr) << where << ": " << folder;
    ASSERT_EQ(*list, Tree::Listing(tree)) << where << ": " << folder;
    for (const auto& [name, entry] : tree.entries) {
        const std::string path = folder + "/" + name;
        ASSERT_EQ(FileSystem::GetFileType(path), entry.folder ? 2 : 1) << where << ": " << path;
        if (entry.folder) {
            ExpectTree(entry, path, where);
        } else {
            ASSERT_EQ(FileSystem::GetFileSize(path), static_cast<int>(entry.bytes.size()))
                << where << ": " << path;
            ASSERT_EQ(FileSystem::LoadText(path), entry.bytes) << where << ": " << path;
        }
    }
}

struct PathCase {
    std::string (*function)(const std::string&);
    const char* name;
    std::string input, expected;
};

TEST(FileSystemPaths, StringRules) {
    const PathCase cases[] = {
        {FileSystem::FixPath, "FixPath", "", ""},
        {FileSystem::FixPath, "FixPath", "a\\b\\", "a/b"},
        {FileSystem::FixPath, "FixPath", "a//b", "a/b"},
        {FileSystem::FixPath, "FixPath", "a\\/\\b", "a/b"},
        {FileSystem::FixPath, "FixPath", "C:/", "C:"},
        // The lone root stays the root.
        {FileSystem::FixPath, "FixPath", "/", "/"},
        {FileSystem::FixPath, "FixPath", "//", "/"},
        {FileSystem::ExtractExt, "ExtractExt", "Materials/tile2.mat", "mat"},
        {FileSystem::ExtractExt, "ExtractExt", "Makefile", ""},
        {FileSystem::ExtractExt, "ExtractExt", "archive.tar.gz", "gz"},
        {FileSystem::ExtractExt, "ExtractExt", "dir.old/readme", "old/readme"},
        {FileSystem::StripExt, "StripExt", "Materials/tile2.mat", "Materials/tile2"},
        {FileSystem::StripExt, "StripExt", "readme", "readme"},
        {FileSystem::ExtractDir, "ExtractDir", "C:\\Game\\a.txt", "C:/Game"},
        {FileSystem::ExtractDir, "ExtractDir", "a.txt", ""},
        {FileSystem::ExtractDir, "ExtractDir", "/data/x/", "/data"},
        {FileSystem::StripDir, "StripDir", "C:\\Game\\a.txt", "a.txt"},
        {FileSystem::StripDir, "StripDir", "a.txt", "a.txt"},
        {FileSystem::StripAll, "StripAll", "C:/Game/a.b.txt", "a.b"},
    };
    for (const auto& c : cases) {
        test::PrintCapture capture;
        EXPECT_EQ(c.function(c.input), c.expected) << c.name << "(" << c.input << ")";
        EXPECT_TRUE(capture.Lines().empty()) << c.name << "(" << c.input << ")";
    }
}

TEST(FileSystemPaths, StripExtComplainsAboutADotInADirectory) {
    test::PrintCapture capture;
    EXPECT_EQ(FileSystem::StripExt("data.old/readme"), "data.old/readme");
    EXPECT_EQ(FileSystem::StripExt("data.old\\readme"), "data.old\\readme");
    EXPECT_EQ(capture.Lines(), (Names{"WTF?", "WTF2?"}));
}

TEST_F(InTempDir, RealPathFoldsAgainstTheCurrentDirectory) {
    std::string parent = FileSystem::ExtractDir(cwd);
    const std::pair<std::string, std::string> cases[] = {
        {"Materials/stone2.mat", cwd + "/Materials/stone2.mat"},
        {"./Shaders/a.shader", cwd + "/Shaders/a.shader"},
        {".\\Shaders\\a.shader", cwd + "/Shaders/a.shader"},
        {"../Data/x", parent + "/Data/x"},
        {cwd + "\\.\\a\\..\\b", cwd + "/b"},
        {"", cwd},
        {".", cwd},
        {"a/b/../../c/", cwd + "/c"},
        {"/x", "/x"},
        {"/", "/"},
        {"/a/..", "/"},
        {"/..", ""},
        {"/a/../..", ""},
        {"../../../../../../../../../../../../../../..", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(FileSystem::RealPath(input), expected) << input;
}

TEST_F(InTempDir, RealPathAtTheRoot) {
    ASSERT_TRUE(FileSystem::ChangeDir("/"));
    EXPECT_EQ(FileSystem::GetCurrentDir(), "/");
    EXPECT_EQ(FileSystem::RealPath("x"), "/x");
    EXPECT_EQ(FileSystem::RealPath(""), "/");
    EXPECT_EQ(FileSystem::RealPath(".."), "");
}

TEST_F(InTempDir, ChangeDirMovesRelativePaths) {
    ASSERT_TRUE(FileSystem::CreateDir("sub"));
    EXPECT_TRUE(FileSystem::ChangeDir("sub\\"));
    EXPECT_EQ(FileSystem::GetCurrentDir(), cwd + "/sub");
    EXPECT_EQ(FileSystem::RealPath("a"), cwd + "/sub/a");
    EXPECT_FALSE(FileSystem::ChangeDir("missing"));
}

// A current directory removed from under the process has no name: relative paths resolve to
// nothing rather than to a guess.
TEST_F(InTempDir, ARemovedCurrentDirectoryIsReported) {
    ASSERT_TRUE(FileSystem::CreateDir("gone"));
    ASSERT_TRUE(FileSystem::ChangeDir("gone"));
    ASSERT_EQ(rmdir((cwd + "/gone").c_str()), 0);
    test::PrintCapture capture;
    EXPECT_EQ(FileSystem::GetCurrentDir(), "");
    EXPECT_EQ(FileSystem::RealPath("a.txt"), "");
    EXPECT_EQ(capture.Lines(),
              Names(2, "Warning: Failed to get current directory.  Check directory permissions."));
}

TEST_F(InTempDir, CreateDirRecursively) {
    EXPECT_FALSE(FileSystem::CreateDir("a/b/c"));
    EXPECT_TRUE(FileSystem::CreateDir("a/b/c", true));
    EXPECT_EQ(FileSystem::GetFileType("a/b/c"), 2);
    EXPECT_TRUE(FileSystem::CreateDir("a/b/c", true));
    Put("file", "x");
    EXPECT_FALSE(FileSystem::CreateDir("file/b", true));
    EXPECT_EQ(FileSystem::GetFileType("file"), 1);
    // The root alone is one segment: there is nothing below it to make.
    EXPECT_FALSE(FileSystem::CreateDir("/", true));
}

TEST_F(InTempDir, LoadDirIsSortedAndBare) {
    for (const char* name : {"b.txt", "C.txt", "a.txt", "B.zip"}) Put(name, "x");
    FileSystem::CreateDir("dir");
    auto list = FileSystem::LoadDir(".");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (Names{"a.txt", "b.txt", "B.zip", "C.txt", "dir"}));
    auto empty = FileSystem::LoadDir("dir");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(FileSystem::LoadDir("missing"), nullptr);
    EXPECT_EQ(FileSystem::LoadDir("a.txt"), nullptr);
}

TEST_F(InTempDir, StreamsFromTheDisk) {
    Put("a.txt", "abcd");
    FileSystem::CreateDir("dir");
    EXPECT_EQ(FileSystem::ReadFile("dir"), nullptr);
    EXPECT_EQ(FileSystem::ReadFile("missing.txt"), nullptr);
    EXPECT_EQ(FileSystem::WriteFile("nodir/a.txt"), nullptr);
    EXPECT_EQ(FileSystem::OpenFile("missing.txt"), nullptr);

    Stream* read = FileSystem::ReadFile("a.txt");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSize(), 4);
    EXPECT_EQ(read->ReadInt(), 0x64636261);
    EXPECT_ENGINE_ERROR(read->WriteUChar(1), "Stream write error.");
    read->Release();

    Stream* open = FileSystem::OpenFile("a.txt");
    ASSERT_NE(open, nullptr);
    open->Seek(2);
    open->WriteUChar('X');
    open->Release();
    EXPECT_EQ(Get("a.txt"), "abXd");

    Stream* write = FileSystem::WriteFile("a.txt");
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->GetSize(), 0);
    write->WriteString("hi");
    write->Release();
    EXPECT_EQ(Get("a.txt"), std::string("hi\0", 3));
}

// A path that climbs above the root names no file: no save can be opened on it, and none is
// started beside the current folder only to fail when it is closed.
TEST_F(InTempDir, NoSaveOpensOnAPathAboveTheRoot) {
    std::string above;
    for (int level = 0; level < 64; ++level) above += "../";
    for (const std::string& path : {std::string("/../x.txt"), above + "x.txt"}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(FileSystem::RealPath(path), "");
        Stream* stream = FileSystem::WriteFile(path);
        EXPECT_EQ(stream, nullptr);
        auto list = FileSystem::LoadDir(cwd);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(*list, Names{});
        if (stream) stream->Release();
    }
}

// A name longer than a folder takes cannot be saved: no stream is handed out that only fails
// when it is closed, and nothing is left beside it.
TEST_F(InTempDir, NoSaveOpensOnANameTooLongForTheFolder) {
    FileSystem::CreateDir("dir");
    const std::string name(NAME_MAX + 1, 'n');
    for (const std::string& folder : {std::string("."), std::string("dir")}) {
        SCOPED_TRACE(folder);
        Stream* stream = FileSystem::WriteFile(folder + "/" + name);
        EXPECT_EQ(stream, nullptr);
        if (stream) stream->Release();
        auto list = FileSystem::LoadDir(folder);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(*list, folder == "." ? Names{"dir"} : Names{});
    }
}

// A save that fails part-way keeps the file it was to replace, and leaves nothing beside it.
TEST_F(InTempDir, AFailedSaveKeepsTheOldFile) {
    struct Case {
        const char* name;
        // Writes through the stream the way a failing save would; it owns the stream.
        void (*save)(Stream* stream);
        const char* error;
    };
    const Case cases[] = {
        // More than the stream buffers: the disk refuses a write on the way.
        {"write refused",
         [](Stream* stream) {
             std::unique_ptr<Stream> held(stream);
             FullAfter full(64);
             held->Write(std::string(100000, 'n').data(), 100000);
         },
         "Stream write error."},
        // Buffered bytes the disk refuses at the close.
        {"close refused",
         [](Stream* stream) {
             std::unique_ptr<Stream> held(stream);
             held->Write(std::string(100, 'n').data(), 100);
             FullAfter full(64);
             EXPECT_FALSE(held->Close());
         },
         ""},
        // The writer gives up after writing some bytes.
        {"writer's own error",
         [](Stream* stream) {
             std::unique_ptr<Stream> held(stream);
             held->WriteString("new");
             Debug::Error("Invalid class id 9");
         },
         "Invalid class id 9"},
    };
    for (const Case& c : cases) {
        Put("a.txt", "old contents");
        Stream* stream = FileSystem::WriteFile("a.txt");
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_EQ(test::ErrorOf([&] { c.save(stream); }), c.error) << c.name;
        EXPECT_EQ(Get("a.txt"), "old contents") << c.name;
        EXPECT_EQ(*FileSystem::LoadDir("."), Names{"a.txt"}) << c.name;
    }
    // A copy onto the file is a save too.
    Put("big.bin", std::string(100000, 'n'));
    {
        FullAfter full(64);
        EXPECT_FALSE(FileSystem::CopyFile("big.bin", "a.txt"));
    }
    EXPECT_EQ(Get("a.txt"), "old contents");
    EXPECT_EQ(*FileSystem::LoadDir("."), (Names{"a.txt", "big.bin"}));
    EXPECT_TRUE(FileSystem::CopyFile("big.bin", "a.txt"));
    EXPECT_EQ(Get("a.txt"), std::string(100000, 'n'));
}

// A name with no room left for the suffix of the copy made beside it is still saved whole.
TEST_F(InTempDir, AFailedSaveKeepsAFileWithALongName) {
    const std::string name(250, 'n');
    Put(name, "old contents");
    Stream* stream = FileSystem::WriteFile(name);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Get(name), "old contents");
    EXPECT_EQ(test::ErrorOf([&] {
                  std::unique_ptr<Stream> held(stream);
                  FullAfter full(64);
                  held->Write(std::string(100000, 'n').data(), 100000);
              }),
              "Stream write error.");
    EXPECT_EQ(Get(name), "old contents");
    Put("big.bin", std::string(100000, 'b'));
    {
        FullAfter full(64);
        EXPECT_FALSE(FileSystem::CopyFile("big.bin", name));
    }
    EXPECT_EQ(Get(name), "old contents");
    EXPECT_EQ(*FileSystem::LoadDir("."), (Names{"big.bin", name}));
    std::unique_ptr<Stream> saved(FileSystem::WriteFile(name));
    ASSERT_NE(saved, nullptr);
    saved->WriteLine("new");
    EXPECT_TRUE(saved->Close());
    EXPECT_EQ(Get(name), "new\r\n");
    EXPECT_EQ(*FileSystem::LoadDir("."), (Names{"big.bin", name}));
}

// The file a save replaces keeps its mode, and a link to it stays a link.
TEST_F(InTempDir, ASaveReplacesTheFileItself) {
    Put("a.txt", "old");
    ASSERT_TRUE(FileSystem::SetFileMode("a.txt", 0640));
    ASSERT_EQ(symlink("a.txt", "link.txt"), 0);
    Stream* stream = FileSystem::WriteFile("link.txt");
    ASSERT_NE(stream, nullptr);
    stream->WriteString("new");
    // Read back before the close.
    stream->Seek(0);
    EXPECT_EQ(stream->ReadString(), "new");
    EXPECT_TRUE(stream->Close());
    stream->Release();
    EXPECT_EQ(Get("a.txt"), std::string("new\0", 4));
    EXPECT_EQ(FileSystem::GetFileMode("a.txt") & 0777, 0640);
    struct stat status;
    ASSERT_EQ(lstat("link.txt", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    // A file we may not write is not replaced either.
    ASSERT_TRUE(FileSystem::SetFileMode("a.txt", 0400));
    if (access("a.txt", W_OK) != 0) {
        EXPECT_EQ(FileSystem::WriteFile("a.txt"), nullptr);
    }
    EXPECT_EQ(Get("a.txt"), std::string("new\0", 4));
}

[[noreturn]] void EndOnError(char*) { std::exit(1); }

// Where a child keeps the stream it never releases, so that the leak check at its exit sees it.
Stream* unreleased = nullptr;

// A program that ends without releasing the stream of a save still leaves the file written, as
// a plain file's buffered bytes reach the disk at exit, and nothing beside it; unless an engine
// error, which may have stopped the writer part-way, ends it.
TEST_F(InTempDir, ASaveStillOpenWhenTheProgramEndsIsFinished) {
    struct Case {
        const char* name;
        // Runs in a child with the save open; ends the process.
        void (*end)();
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"normal end", [] { std::exit(0); }, 0, "new\r\n"},
        {"ended by an engine error",
         [] {
             System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&EndOnError));
             Debug::Error("Invalid class id 9");
         },
         1, "old contents"},
    };
    for (const Case& c : cases) {
        Put("a.txt", "old contents");
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            unreleased = FileSystem::WriteFile("a.txt");
            if (!unreleased) _exit(2);
            unreleased->WriteLine("new");
            c.end();
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
        EXPECT_EQ(Get("a.txt"), c.expected) << c.name;
        EXPECT_EQ(*FileSystem::LoadDir("."), Names{"a.txt"}) << c.name;
    }

    // A forked child that exits leaves the save its parent has open to the parent.
    Stream* stream = FileSystem::WriteFile("a.txt");
    ASSERT_NE(stream, nullptr);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) std::exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(Get("a.txt"), "old contents");
    stream->WriteLine("newer");
    stream->Release();
    EXPECT_EQ(Get("a.txt"), "newer\r\n");
    EXPECT_EQ(*FileSystem::LoadDir("."), Names{"a.txt"});
}

// A disk with no room for another file: the copy a save makes beside the old one cannot be
// made. Emptying the old file instead would lose it to a save that cannot finish.
TEST_F(InTempDir, ASaveToAFullDiskKeepsTheOldFile) {
    Put("big.bin", std::string(100000, 'b'));
    ASSERT_EQ(mkdir("disk", 0755), 0);
    // In a child with mounts of its own, so that the small disk goes with it.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "disk", "tmpfs", 0, "size=64k,nr_inodes=2") != 0) {
            _exit(77);
        }
        Put("disk/a.txt", "old contents");
        if (Get("disk/a.txt") != "old contents") _exit(77);
        Stream* stream = FileSystem::WriteFile("disk/a.txt");
        const bool opened = stream != nullptr;
        if (stream) stream->Release();
        const bool copied = FileSystem::CopyFile("big.bin", "disk/a.txt");
        _exit(Get("disk/a.txt") != "old contents" ? 1 : opened ? 2 : copied ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: old contents lost, 2: save opened, 3: copy made";
}

// A link to a file not yet there is followed by a copy; one that fails leaves the link as it was.
TEST_F(InTempDir, AFailedCopyThroughALinkKeepsTheLink) {
    ASSERT_EQ(symlink("target.txt", "link.txt"), 0);
    Put("big.bin", std::string(100000, 'b'));
    {
        FullAfter full(64);
        EXPECT_FALSE(FileSystem::CopyFile("big.bin", "link.txt"));
    }
    struct stat status;
    ASSERT_EQ(lstat("link.txt", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(FileSystem::GetFileType("target.txt"), 0);
    EXPECT_TRUE(FileSystem::CopyFile("big.bin", "link.txt"));
    EXPECT_EQ(Get("target.txt"), std::string(100000, 'b'));
    ASSERT_EQ(lstat("link.txt", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(InTempDir, CreateAndDeleteFiles) {
    Put("a.txt", "abcd");
    EXPECT_TRUE(FileSystem::CreateFile("a.txt"));
    EXPECT_EQ(FileSystem::GetFileSize("a.txt"), 0);
    EXPECT_TRUE(FileSystem::CreateFile("b.txt"));
    EXPECT_EQ(FileSystem::GetFileType("b.txt"), 1);
    EXPECT_FALSE(FileSystem::CreateFile("nodir/c.txt"));
    EXPECT_TRUE(FileSystem::DeleteFile("b.txt"));
    EXPECT_EQ(FileSystem::GetFileType("b.txt"), 0);
    EXPECT_FALSE(FileSystem::DeleteFile("b.txt"));
    // Files only: an empty directory stays.
    FileSystem::CreateDir("dir");
    EXPECT_FALSE(FileSystem::DeleteFile("dir"));
    EXPECT_EQ(FileSystem::GetFileType("dir"), 2);
}

TEST_F(InTempDir, Directories) {
    EXPECT_FALSE(FileSystem::CreateDir("x/y", false));
    EXPECT_TRUE(FileSystem::CreateDir("x"));
    EXPECT_FALSE(FileSystem::CreateDir("x"));
    Put("x/f", "1");
    EXPECT_FALSE(FileSystem::DeleteDir("x", true));
    EXPECT_TRUE(FileSystem::DeleteFile("x/f"));
    EXPECT_TRUE(FileSystem::RenameDir("x", "y"));
    EXPECT_EQ(FileSystem::GetFileType("y"), 2);
    EXPECT_TRUE(FileSystem::DeleteDir("y"));
    EXPECT_EQ(FileSystem::GetFileType("y"), 0);
}

// The disk back end makes or removes one folder only; the recursive flag is the file system's.
TEST_F(InTempDir, TheDiskLeavesRecursionToTheFileSystem) {
    NativeFileFactory disk;
    EXPECT_FALSE(disk.CreateDir(cwd + "/x/y", true));
    EXPECT_EQ(FileSystem::GetFileType("x"), 0);
    ASSERT_TRUE(disk.CreateDir(cwd + "/x", false));
    Put("x/f", "1");
    EXPECT_FALSE(disk.DeleteDir(cwd + "/x", true));
    EXPECT_EQ(Get("x/f"), "1");
}

// A copy that cannot make its destination leaves no file of its source open.
TEST_F(InTempDir, AFailedCopyClosesItsSource) {
    Put("a.txt", "abc");
    const auto open = [] {
        auto list = FileSystem::LoadDir("/proc/self/fd");
        return list ? static_cast<int>(list->size()) : -1;
    };
    const int before = open();
    if (before < 0) GTEST_SKIP() << "no list of open files";
    NativeFileFactory disk;
    for (int n = 0; n < 8; ++n) EXPECT_FALSE(disk.CopyFile("a.txt", "nodir/b.txt"));
    EXPECT_EQ(open(), before);
}

TEST_F(InTempDir, RenameNeverReplaces) {
    Put("a.txt", "a");
    Put("b.txt", "b");
    EXPECT_FALSE(FileSystem::RenameFile("a.txt", "b.txt"));
    EXPECT_EQ(Get("b.txt"), "b");
    EXPECT_TRUE(FileSystem::RenameFile("a.txt", "c.txt"));
    EXPECT_EQ(Get("c.txt"), "a");
    EXPECT_EQ(FileSystem::GetFileType("a.txt"), 0);
    EXPECT_FALSE(FileSystem::RenameFile("missing.txt", "d.txt"));
    FileSystem::CreateDir("d1");
    FileSystem::CreateDir("d2");
    EXPECT_FALSE(FileSystem::RenameDir("d1", "d2"));
    // A change of case only renames the one file there is.
    EXPECT_TRUE(FileSystem::RenameFile("c.txt", "C.TXT"));
    EXPECT_EQ(*FileSystem::LoadDir("."), (Names{"b.txt", "C.TXT", "d1", "d2"}));
    EXPECT_TRUE(FileSystem::RenameDir("D1", "D1"));
    EXPECT_EQ(*FileSystem::LoadDir("."), (Names{"b.txt", "C.TXT", "D1", "d2"}));
    EXPECT_FALSE(FileSystem::RenameDir("d1", "D2"));
}

TEST_F(InTempDir, FileStatus) {
    Put("a.txt", "abcde");
    EXPECT_EQ(FileSystem::GetFileSize("a.txt"), 5);
    EXPECT_EQ(FileSystem::GetFileSize("missing"), -1);
    EXPECT_EQ(FileSystem::GetFileType("missing"), 0);
    EXPECT_EQ(FileSystem::GetFileTime("missing"), 0);
    EXPECT_EQ(FileSystem::GetFileMode("missing"), 0);
    EXPECT_GT(FileSystem::GetFileTime("a.txt"), 1600000000);
    EXPECT_TRUE(S_ISREG(FileSystem::GetFileMode("a.txt")));
    EXPECT_TRUE(FileSystem::SetFileMode("a.txt", 0400));
    EXPECT_EQ(FileSystem::GetFileMode("a.txt") & 0777, 0400);
    EXPECT_FALSE(FileSystem::SetFileMode("missing", 0600));
}

// The engine's data assume that case does not matter in file names.
TEST_F(InTempDir, CaseIsIgnoredWhenTheExactSpellingMisses) {
    FileSystem::CreateDir("Textures");
    Put("Textures/Stone.TEX", "stone");
    EXPECT_EQ(FileSystem::GetFileType("textures/stone.tex"), 1);
    EXPECT_EQ(FileSystem::LoadText("TEXTURES\\STONE.tex"), "stone");
    Stream* stream = FileSystem::WriteFile("textures/New.tex");
    ASSERT_NE(stream, nullptr);
    stream->Release();
    EXPECT_EQ(FileSystem::GetFileType(cwd + "/Textures/New.tex"), 1);
    auto list = FileSystem::LoadDir("TEXTURES");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (Names{"New.tex", "Stone.TEX"}));
    // An exact match wins over another spelling.
    Put("Textures/stone.tex", "lower");
    EXPECT_EQ(FileSystem::LoadText("Textures/stone.tex"), "lower");
    FileSystem::CreateDir("Textures/Sub");
    Put("Textures/Sub/Deep.TXT", "deep");
    EXPECT_EQ(FileSystem::LoadText("textures/sub/../SUB/deep.txt"), "deep");
    EXPECT_EQ(NativeFileFactory::Locate("textures/sub/deep.txt"), "Textures/Sub/Deep.TXT");
    EXPECT_EQ(NativeFileFactory::Locate("textures/sub/"), "Textures/Sub/");
    EXPECT_EQ(NativeFileFactory::Locate("missing/Textures"), "missing/Textures");
    EXPECT_EQ(NativeFileFactory::Locate(cwd + "/textures/x/y"), cwd + "/Textures/x/y");
}

// Paths written on the other platform name their folders with backslashes; every operation
// takes them, also those that pass the path on unresolved.
TEST_F(InTempDir, BackslashesSeparateFoldersInEveryOperation) {
    FileSystem::CreateDir("Saves");
    Put("Saves/a.sav", "abcd");
    Stream* open = FileSystem::OpenFile("Saves\\a.sav");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetSize(), 4);
    open->Release();
    EXPECT_TRUE(FileSystem::CopyFile("Saves\\a.sav", "Saves\\b.sav"));
    EXPECT_TRUE(FileSystem::RenameFile("Saves\\b.sav", "Saves\\c.sav"));
    EXPECT_TRUE(FileSystem::SetFileMode("Saves\\c.sav", 0600));
    EXPECT_TRUE(FileSystem::DeleteFile("saves\\C.SAV"));
    EXPECT_EQ(FileSystem::GetFileType("Saves/c.sav"), 0);
    EXPECT_EQ(FileSystem::GetFileType("Saves/a.sav"), 1);
}

// A script's text keeps its zero bytes; the system would read a name only up to the first, so
// such a path names no file at all rather than another one.
TEST_F(InTempDir, APathWithAZeroByteNamesNoFile) {
    Put("a.txt", "abcd");
    FileSystem::CreateDir("d");
    const std::string zero("a.txt\0.mat", 10);
    const std::string folder("d\0x", 3);
    EXPECT_EQ(FileSystem::ReadFile(zero), nullptr);
    EXPECT_EQ(FileSystem::OpenFile(zero), nullptr);
    EXPECT_EQ(FileSystem::WriteFile(zero), nullptr);
    EXPECT_FALSE(FileSystem::CreateFile(zero));
    EXPECT_EQ(FileSystem::GetFileType(zero), 0);
    EXPECT_EQ(FileSystem::GetFileSize(zero), -1);
    EXPECT_FALSE(FileSystem::SetFileMode(zero, 0600));
    EXPECT_FALSE(FileSystem::CopyFile(zero, "b.txt"));
    EXPECT_FALSE(FileSystem::CopyFile("a.txt", zero));
    EXPECT_FALSE(FileSystem::RenameFile(zero, "b.txt"));
    EXPECT_FALSE(FileSystem::DeleteFile(zero));
    EXPECT_EQ(FileSystem::LoadDir(folder), nullptr);
    EXPECT_FALSE(FileSystem::DeleteDir(folder, true));
    EXPECT_FALSE(FileSystem::ChangeDir(folder));
    EXPECT_EQ(Get("a.txt"), "abcd");
    EXPECT_EQ(FileSystem::GetFileMode("a.txt") & 0777, 0644);
    EXPECT_EQ(*FileSystem::LoadDir("."), (Names{"a.txt", "d"}));
}

TEST_F(InTempDir, CopyFile) {
    Put("a.bin", std::string("a\0b", 3));
    EXPECT_TRUE(FileSystem::CopyFile("a.bin", "b.bin"));
    EXPECT_EQ(Get("b.bin"), std::string("a\0b", 3));
    EXPECT_FALSE(FileSystem::CopyFile("a.bin", "nodir/b.bin"));
    EXPECT_FALSE(FileSystem::CopyFile("missing", "c.bin"));
    EXPECT_EQ(FileSystem::GetFileType("c.bin"), 0);
    // A copy whose writes fail is no copy.
    if (FileSystem::GetFileMode("/dev/full") > 0) {
        EXPECT_FALSE(FileSystem::CopyFile("a.bin", "/dev/full"));
        EXPECT_GT(FileSystem::GetFileMode("/dev/full"), 0);
    }
}

// Opening the destination must not empty a source that is the same file.
TEST_F(InTempDir, CopyFileOntoItselfKeepsIt) {
    Put("a.bin", "content");
    EXPECT_TRUE(FileSystem::CopyFile("a.bin", "a.bin"));
    EXPECT_TRUE(FileSystem::CopyFile("a.bin", "./A.BIN"));
    EXPECT_TRUE(FileSystem::CopyFile("a.bin", cwd + "/a.bin"));
    EXPECT_EQ(Get("a.bin"), "content");
}

TEST_F(InTempDir, CopyDirCopiesTheTree) {
    FileSystem::CreateDir("src/sub/deeper", true);
    Put("src/one.txt", "1");
    Put("src/sub/two.txt", "2");
    EXPECT_TRUE(FileSystem::CopyDir("src", "out/copy"));
    EXPECT_EQ(Get("out/copy/one.txt"), "1");
    EXPECT_EQ(Get("out/copy/sub/two.txt"), "2");
    EXPECT_EQ(FileSystem::GetFileType("out/copy/sub/deeper"), 2);
    EXPECT_FALSE(FileSystem::CopyDir("missing", "out2"));
}

// A destination inside the source would be listed and copied into itself without end.
TEST_F(InTempDir, CopyDirIntoItselfIsRefused) {
    FileSystem::CreateDir("a");
    Put("a/f", "x");
    EXPECT_FALSE(FileSystem::CopyDir("a", "a"));
    EXPECT_FALSE(FileSystem::CopyDir("a", "a/b"));
    EXPECT_FALSE(FileSystem::CopyDir("a", "./A/b/c"));
    EXPECT_EQ(FileSystem::GetFileType("a/b"), 0);
    EXPECT_TRUE(FileSystem::CopyDir("a", "ab"));
    EXPECT_EQ(Get("ab/f"), "x");
}

// Folders whose names differ only in letter case are two folders on this file system: copying
// one into the other is no copy into itself. Made beside each other directly, since the
// engine's own calls would take one for the other.
TEST_F(InTempDir, CopyDirBetweenFoldersThatDifferOnlyInCase) {
    ASSERT_EQ(mkdir("Data", 0777), 0);
    ASSERT_EQ(mkdir("data", 0777), 0);
    Put("Data/f", "x");
    EXPECT_TRUE(FileSystem::CopyDir("Data", "data/copy"));
    EXPECT_EQ(Get("data/copy/f"), "x");
    EXPECT_TRUE(FileSystem::CopyDir("Data", "data"));
    EXPECT_EQ(Get("data/f"), "x");
}

// Entries whose names differ only in letter case are one name to the engine's calls, which
// would copy the second over the first: the copy is refused before that, and every file it
// made holds the bytes of its own source.
TEST_F(InTempDir, CopyDirNeverCopiesOneEntryOverAnother) {
    const struct {
        const char *first, *second;
    } cases[] = {{"Notes.txt", "notes.txt"}, {"Maps/m.txt", "maps/m.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Made directly: the engine's own calls would take one name for the other.
        ASSERT_EQ(mkdir("src", 0777), 0);
        for (const char* name : {c.first, c.second}) {
            std::string folder = FileSystem::ExtractDir(name);
            if (!folder.empty()) {
                ASSERT_EQ(mkdir(("src/" + folder).c_str(), 0777), 0);
            }
        }
        Put(std::string("src/") + c.first, "first");
        Put(std::string("src/") + c.second, "second");
        EXPECT_FALSE(FileSystem::CopyDir("src", "out"));
        for (const char* name : {c.first, c.second}) {
            std::string copied = Get(std::string("out/") + name);
            EXPECT_TRUE(copied.empty() || copied == Get(std::string("src/") + name)) << name;
        }
        std::system(("rm -rf '" + cwd + "/src' '" + cwd + "/out'").c_str());
    }
}

// A link in the source tree that leads back into the folder being copied, or into the copy
// being made, would be followed without end.
TEST_F(InTempDir, CopyDirStopsAtALinkBackIntoTheCopy) {
    for (const char* target : {".", "../b"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(FileSystem::CreateDir("a"));
        Put("a/f", "x");
        ASSERT_EQ(symlink(target, (cwd + "/a/link").c_str()), 0);
        EXPECT_FALSE(FileSystem::CopyDir("a", "b"));
        EXPECT_EQ(FileSystem::GetFileType("b/link"), 0);
        std::system(("rm -rf '" + cwd + "/a' '" + cwd + "/b'").c_str());
    }
    // A link out of the tree is copied as the folder it leads to.
    FileSystem::CreateDir("other/inner", true);
    Put("other/inner/g", "y");
    FileSystem::CreateDir("a");
    ASSERT_EQ(symlink("../other", (cwd + "/a/link").c_str()), 0);
    EXPECT_TRUE(FileSystem::CopyDir("a", "b"));
    EXPECT_EQ(Get("b/link/inner/g"), "y");
}

// Files and folders made, written, copied, renamed and deleted in random order, named in either
// case and with either separator, against a tree kept in memory: every call answers as the tree
// says, and after every step the disk holds the tree.
TEST_F(InTempDir, RandomFileOperationsFollowATree) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        auto below = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); };
        const std::string base = cwd + "/" + std::to_string(seed);
        ASSERT_TRUE(FileSystem::CreateDir(base));
        Tree root;
        auto path = [&] {
            Names parts(1 + below(3));
            for (std::string& part : parts) {
                part = std::string(1, "abcdABCD"[below(8)]) + (below(5) ? "" : ".x");
            }
            return parts;
        };
        auto join = [&](const Names& parts) {
            std::string joined = base;
            for (const std::string& part : parts) joined += (below(8) ? "/" : "\\") + part;
            return joined;
        };
        for (int step = 0; step < 300; ++step) {
            const Names p = path(), q = path();
            const std::string ps = join(p), qs = join(q);
            const std::string where = "seed " + std::to_string(seed) + ", step " +
                                      std::to_string(step) + ", " + ps + ", " + qs;
            Tree* folder = root.At(p, p.size() - 1);
            Tree* target = root.At(p, p.size());
            Tree* qfolder = root.At(q, q.size() - 1);
            Tree* qtarget = root.At(q, q.size());
            const bool infolder = folder && folder->folder;
            const bool inqfolder = qfolder && qfolder->folder;
            auto erase = [&] {
                std::string spelled;
                folder->Entry(p.back(), &spelled);
                folder->entries.erase(spelled);
            };
            switch (below(10)) {
                case 0: {
                    const bool made = infolder && !(target && target->folder);
                    ASSERT_EQ(FileSystem::CreateFile(ps), made) << where;
                    if (made && target) target->bytes.clear();
                    if (made && !target) folder->entries[p.back()] = Tree::File();
                    break;
                }
                case 1: {
                    Stream* stream = FileSystem::WriteFile(ps);
                    ASSERT_EQ(stream != nullptr, infolder && !(target && target->folder)) << where;
                    if (!stream) break;
                    const std::string text = std::to_string(step);
                    stream->WriteString(text);
                    stream->Release();
                    if (!target) target = &(folder->entries[p.back()] = Tree::File());
                    target->bytes = text + '\0';
                    break;
                }
                case 2: {
                    const bool deleted = target && !target->folder;
                    ASSERT_EQ(FileSystem::DeleteFile(ps), deleted) << where;
                    if (deleted) erase();
                    break;
                }
                case 3: {
                    // A copy onto itself, under any spelling, leaves the file as it is.
                    const bool copied =
                        target && !target->folder && inqfolder && !(qtarget && qtarget->folder);
                    ASSERT_EQ(FileSystem::CopyFile(ps, qs), copied) << where;
                    if (copied && qtarget) qtarget->bytes = target->bytes;
                    if (copied && !qtarget) qfolder->entries[q.back()] = *target;
                    break;
                }
                case 4: {
                    // Never over another entry, nor a folder into itself; the same entry under
                    // another case takes the new spelling.
                    const bool intoitself =
                        target && target->folder && qtarget != target && q.size() > p.size() &&
                        std::equal(p.begin(), p.end(), q.begin(), [](auto& a, auto& b) {
                            return String::Lower(a) == String::Lower(b);
                        });
                    const bool renamed =
                        target && inqfolder && (!qtarget || qtarget == target) && !intoitself;
                    ASSERT_EQ(
                        below(2) ? FileSystem::RenameFile(ps, qs) : FileSystem::RenameDir(ps, qs),
                        renamed)
                        << where;
                    if (!renamed) break;
                    Tree moved = std::move(*target);
                    erase();
                    root.At(q, q.size() - 1)->entries[q.back()] = std::move(moved);
                    break;
                }
                case 5: {
                    const bool deleted = target && target->folder && target->entries.empty();
                    ASSERT_EQ(FileSystem::DeleteDir(ps, below(2)), deleted) << where;
                    if (deleted) erase();
                    break;
                }
                case 6: {
                    const bool made = infolder && !target;
                    ASSERT_EQ(FileSystem::CreateDir(ps), made) << where;
                    if (made) folder->entries[p.back()] = Tree{};
                    break;
                }
                case 7:
                    ASSERT_EQ(FileSystem::CreateDir(ps, true), root.MakeFolders(p)) << where;
                    break;
                case 8: {
                    if (!target || !target->folder) break;
                    const Names from = root.Spelled(p), to = root.Spelled(q);
                    if (to.size() >= from.size() &&
                        std::equal(from.begin(), from.end(), to.begin())) {
                        ASSERT_FALSE(FileSystem::CopyDir(ps, qs)) << where;
                        break;
                    }
                    const Tree source = *target;
                    ASSERT_EQ(FileSystem::CopyDir(ps, qs), root.CopyInto(source, q)) << where;
                    break;
                }
                default:
                    ASSERT_EQ(FileSystem::GetFileType(ps), target ? (target->folder ? 2 : 1) : 0)
                        << where;
                    if (!target) {
                        EXPECT_EQ(FileSystem::GetFileSize(ps), -1) << where;
                        EXPECT_EQ(FileSystem::LoadDir(ps), nullptr) << where;
                        EXPECT_EQ(FileSystem::ReadFile(ps), nullptr) << where;
                    }
                    break;
            }
            ExpectTree(root, base, where);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(InTempDir, LoadTextKeepsEveryByte) {
    Put("t.txt", std::string("a\0b\r\n", 5));
    EXPECT_EQ(FileSystem::LoadText("t.txt"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(FileSystem::LoadText("missing"), "");
}

}  // namespace
