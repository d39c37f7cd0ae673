#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "core/Package.h"
#include "core/PackageFactory.h"
#include "core/PackageFile.h"
#include "core/String.h"

#include "FullAfter.h"
#include "InTempDir.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace engine;
using Names = std::vector<std::string>;

namespace {

using test::FullAfter;
using test::Get;
using test::Put;

void Patch(const std::string& archive, size_t at, const std::string& bytes) {
    std::string data = Get(archive);
    ASSERT_LE(at + bytes.size(), data.size());
    data.replace(at, bytes.size(), bytes);
    Put(archive, data);
}

// Offset of the first central directory record in the archive.
size_t Directory(const std::string& archive) { return Get(archive).find("PK\x01\x02"); }

// Text that deflate packs well, of exactly count bytes.
std::string Text(int count, char seed = 'a') {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>(seed + i % 7);
    return text;
}

std::string All(Stream* stream) {
    if (!stream) return "<null>";
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    if (!text.empty()) stream->Read(text.data(), stream->GetSize());
    stream->Release();
    return text;
}

// An archive written through minizip, which keeps each name as given; stored unless a method
// is given for every entry.
void WriteZip(const std::string& archive,
              const std::vector<std::pair<std::string, std::string>>& entries,
              const std::vector<int>& methods = {}) {
    zipFile writer = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(writer, nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, text] = entries[i];
        const int method = methods.empty() ? 0 : methods[i];
        ASSERT_EQ(zipOpenNewFileInZip(writer, name.c_str(), nullptr, nullptr, 0, nullptr, 0,
                                      nullptr, method, method == 0 ? 0 : Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(writer, text.data(), static_cast<unsigned>(text.size())),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(writer), ZIP_OK);
    }
    ASSERT_EQ(zipClose(writer, nullptr), ZIP_OK);
}

// Fixtures are made by the test with Info-ZIP, which also writes the encrypted entries that
// this engine must read; it runs in a process of its own.
class Packages : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        FileSystem::CreateDir("in");
    }
    void TearDown() override {
        packages.clear();
        InTempDir::TearDown();
    }

    // Zips files of folder in/ (named relative to it) into archive, with Info-ZIP options.
    void Zip(const std::string& archive, const std::string& options, const std::string& files) {
        std::string command = "cd in && zip -q -X " + options + " ../" + archive + " " + files;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    Package* Mount(const std::string& archive, const std::string& password = "") {
        Package* package = Package::Load(archive, password);
        if (package) packages.emplace_back(package);
        return package;
    }

    std::vector<std::unique_ptr<Package>> packages;
};

TEST_F(Packages, MountedAsADirectoryWithLowerCasedKeys) {
    FileSystem::CreateDir("in/Materials");
    FileSystem::CreateDir("in/Folder");
    Put("in/Materials/Stone.mat", "stone");
    Put("in/A.txt", "upper");
    Put("in/a.txt", "lower");
    Zip("Pak.ZIP", "", "Materials/Stone.mat Folder A.txt a.txt");

    test::PrintCapture capture;
    Package* package = Mount("Pak.ZIP");
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(capture.Lines(), Names{cwd + "/Pak.ZIP"});
    EXPECT_EQ(package->path, cwd + "/Pak.ZIP");

    std::string root = FileSystem::RealPath("pak");
    ASSERT_NE(PackageFactory::FindFile(root), nullptr);
    EXPECT_EQ(PackageFactory::FindFile(root)->fullpath, String::Lower(root));
    PackageFile* stone = PackageFactory::FindFile(cwd + "/pak/materials/stone.mat");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->name, "Materials/Stone.mat");
    EXPECT_EQ(stone->fullpath, String::Lower(cwd) + "/pak/materials/stone.mat");
    EXPECT_EQ(PackageFactory::FindFile(""), nullptr);

    EXPECT_EQ(All(FileSystem::ReadFile("pak/materials/STONE.MAT")), "stone");
    EXPECT_EQ(FileSystem::GetFileType("PAK"), 2);
    EXPECT_EQ(FileSystem::GetFileType("pak/Materials/Stone.mat"), 1);
    // A stored directory entry is an entry like any other, though no resolved path reaches it.
    ASSERT_NE(PackageFactory::FindFile(cwd + "/pak/Folder/"), nullptr);
    EXPECT_EQ(PackageFactory::FindFile(cwd + "/pak/Folder/")->type, 1);
    EXPECT_EQ(FileSystem::GetFileSize("pak/Materials/Stone.mat"), -1);
    auto list = FileSystem::LoadDir("pak");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(FileSystem::LoadDir("pak/materials/stone.mat"), nullptr);
    // Names equal but for case: the later one in the archive holds the key.
    EXPECT_EQ(All(FileSystem::ReadFile("pak/A.TXT")), "lower");
    // Packages are never written through the file system.
    EXPECT_EQ(FileSystem::WriteFile("pak/new.txt"), nullptr);
    EXPECT_FALSE(FileSystem::DeleteFile("pak/a.txt"));
}

TEST_F(Packages, StoredAndDeflatedEntries) {
    Put("in/stored.txt", Text(5000));
    Put("in/empty.txt", "");
    Zip("store.zip", "-0", "stored.txt empty.txt");
    Put("in/packed.txt", Text(5000, 'k'));
    Zip("deflate.zip", "-9", "packed.txt");
    ASSERT_NE(Mount("store.zip"), nullptr);
    ASSERT_NE(Mount("deflate.zip"), nullptr);
    ASSERT_LT(Get("deflate.zip").size(), 1000u);
    EXPECT_EQ(All(FileSystem::ReadFile("store/stored.txt")), Text(5000));
    EXPECT_EQ(All(FileSystem::ReadFile("store/empty.txt")), "");
    EXPECT_EQ(All(FileSystem::ReadFile("deflate/packed.txt")), Text(5000, 'k'));
    EXPECT_EQ(FileSystem::LoadText("deflate/packed.txt"), Text(5000, 'k'));
}

TEST_F(Packages, TwoReadsGiveIndependentStreams) {
    Put("in/a.txt", "abcdef");
    Zip("p.zip", "", "a.txt");
    ASSERT_NE(Mount("p.zip"), nullptr);
    Stream* first = FileSystem::ReadFile("p/a.txt");
    Stream* second = FileSystem::ReadFile("p/a.txt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->Seek(3);
    first->WriteUChar('X');
    EXPECT_EQ(All(second), "abcdef");
    first->Seek(0);
    EXPECT_EQ(All(first), "abcXef");
}

// A loose file wins over a packed one of the same resolved path.
TEST_F(Packages, DiskFirst) {
    Put("in/a.txt", "packed");
    Zip("data.zip", "", "a.txt");
    ASSERT_NE(Mount("data.zip"), nullptr);
    FileSystem::CreateDir("data");
    Put("data/a.txt", "loose");
    EXPECT_EQ(FileSystem::LoadText("data/a.txt"), "loose");
    FileSystem::DeleteFile("data/a.txt");
    EXPECT_EQ(FileSystem::LoadText("data/a.txt"), "packed");
}

// Sizes may be moved into a ZIP64 extra field even for small entries; Info-ZIP does so when asked.
TEST_F(Packages, Zip64SizesAreRead) {
    Put("in/a.txt", Text(5000));
    Put("in/e.txt", "");
    Zip("deflated.zip", "-fz", "a.txt e.txt");
    Zip("stored.zip", "-fz -0", "a.txt e.txt");
    ASSERT_EQ(std::system("cd in && zip -q -X -fz ../piped.zip - < a.txt"), 0);
    ASSERT_EQ(std::system("cd in && zip -q -X -fz -P secret ../secret.zip a.txt"), 0);
    for (auto [archive, password] : {std::pair{"deflated", ""}, std::pair{"stored", ""},
                                     std::pair{"piped", ""}, std::pair{"secret", "secret"}}) {
        ASSERT_NE(Mount(archive + std::string(".zip"), password), nullptr) << archive;
    }
    test::PrintCapture capture;
    const std::vector<std::pair<std::string, std::string>> reads = {
        {"deflated/a.txt", Text(5000)}, {"deflated/e.txt", ""},  {"stored/a.txt", Text(5000)},
        {"stored/e.txt", ""},           {"piped/-", Text(5000)}, {"secret/a.txt", Text(5000)}};
    for (const auto& [path, text] : reads) EXPECT_EQ(All(FileSystem::ReadFile(path)), text) << path;
    EXPECT_TRUE(capture.Lines().empty());
    // Damage is still found, though the library checks no CRC for such an entry.
    std::string data = Get("stored.zip");
    data[data.find("abcdefg") + 3] = 'Z';
    Put("damaged.zip", data);
    ASSERT_NE(Mount("damaged.zip"), nullptr);
    EXPECT_EQ(FileSystem::ReadFile("damaged/a.txt"), nullptr);
    EXPECT_EQ(capture.Lines().back(),
              "Error: Failed to read \"a.txt\" from package \"" + cwd + "/damaged.zip\": bad CRC.");
}

TEST_F(Packages, EmptyArchiveMountsWithItsRootOnly) {
    Put("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    Package* package = Mount("empty.zip");
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->entries.size(), 1u);
    EXPECT_EQ(FileSystem::GetFileType("empty"), 2);
    EXPECT_TRUE(package->Close());
    EXPECT_EQ(FileSystem::GetFileType("empty"), 0);
}

// Info-ZIP stores no entry without a name, so this archive is written through minizip.
TEST_F(Packages, AnEntryWithNoNameLeavesTheRootInPlace) {
    WriteZip("nameless.zip", {{"x.txt", "named"}, {"", "nameless"}});
    Package* package = Mount("nameless.zip");
    ASSERT_NE(package, nullptr);
    // Twice: a reload starts from the root the first mount made.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(FileSystem::GetFileType("nameless"), 2) << round;
        auto list = FileSystem::LoadDir("nameless");
        ASSERT_NE(list, nullptr) << round;
        EXPECT_TRUE(list->empty()) << round;
        EXPECT_EQ(All(FileSystem::ReadFile("nameless/x.txt")), "named") << round;
        if (round == 0) {
            ASSERT_TRUE(package->Reload());
        }
    }
}

TEST_F(Packages, NamesStoredWithBackslashesAreFoundUnderSlashes) {
    WriteZip("pak.zip", {{"Materials\\Stone.mat", "stone"}, {"a\\b\\c.txt", "c"}});
    ASSERT_NE(Mount("pak.zip"), nullptr);
    EXPECT_EQ(All(FileSystem::ReadFile("pak/materials/stone.mat")), "stone");
    EXPECT_EQ(All(FileSystem::ReadFile("Pak\\Materials\\Stone.mat")), "stone");
    EXPECT_EQ(FileSystem::GetFileType("pak/A/B/c.txt"), 1);
    PackageFile* entry = PackageFactory::FindFile(cwd + "/pak/a/b/c.txt");
    ASSERT_NE(entry, nullptr);
    // The stored name stays as the archive has it: reads locate the entry by it.
    EXPECT_EQ(entry->name, "a\\b\\c.txt");
    EXPECT_EQ(All(entry->Read()), "c");
}

// Every path is folded before its look-up, so a stored name with "." or empty segments is
// found under its folded spelling; one that climbs out of the package is found nowhere.
TEST_F(Packages, NamesStoredUnfoldedAreFoundUnderTheirFoldedPaths) {
    WriteZip("pak.zip", {{"./dot.txt", "dot"},
                         {"x//y.txt", "y"},
                         {"/abs.txt", "abs"},
                         {"q/./../r.txt", "r"},
                         {"../out.txt", "out"},
                         {".", "none"},
                         {"Dir/", ""},
                         {"dir/f.txt", "f"}});
    Package* package = Mount("pak.zip");
    ASSERT_NE(package, nullptr);
    const std::vector<std::pair<std::string, std::string>> reads = {
        {"pak/dot.txt", "dot"},       {"pak/./DOT.txt", "dot"},  {"pak/x/y.txt", "y"},
        {"pak/x//y.txt", "y"},        {"pak/abs.txt", "abs"},    {"pak/r.txt", "r"},
        {"pak/q/../r.txt", "r"},      {"pak/dir/f.txt", "f"},    {"out.txt", "<null>"},
        {"pak/../out.txt", "<null>"}, {"pak/out.txt", "<null>"}, {"pak/dir", "<null>"}};
    for (const auto& [path, text] : reads) EXPECT_EQ(All(FileSystem::ReadFile(path)), text) << path;
    // The root keeps its key, and the stored names stay as the archive has them.
    EXPECT_EQ(FileSystem::GetFileType("pak"), 2);
    EXPECT_EQ(FileSystem::GetFileType("pak/dir"), 0);
    PackageFile* entry = PackageFactory::FindFile(cwd + "/pak/dot.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "./dot.txt");
    EXPECT_EQ(package->entries.size(), 9u);
}

// A stored name may be as long as its 16-bit length allows; the longest are written through
// minizip, since Info-ZIP's names are bound by the file system's.
TEST_F(Packages, LongEntryNamesAreKeptWhole) {
    const std::vector<std::string> names = {std::string(10239, 'a'), std::string(10240, 'b'),
                                            std::string(20000, 'c'), std::string(65535, 'd')};
    zipFile writer = zipOpen("long.zip", APPEND_STATUS_CREATE);
    ASSERT_NE(writer, nullptr);
    for (const std::string& name : names) {
        ASSERT_EQ(zipOpenNewFileInZip(writer, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(writer, name.data(), 3), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(writer), ZIP_OK);
    }
    ASSERT_EQ(zipClose(writer, nullptr), ZIP_OK);
    Package* package = Mount("long.zip");
    ASSERT_NE(package, nullptr);
    ASSERT_EQ(package->entries.size(), names.size() + 1);
    for (const std::string& name : names) {
        PackageFile* entry = PackageFactory::FindFile(cwd + "/long/" + name);
        ASSERT_NE(entry, nullptr) << name.size();
        EXPECT_EQ(entry->name, name);
        EXPECT_EQ(All(entry->Read()), name.substr(0, 3));
    }
}

TEST_F(Packages, UnreadableArchivesAreNotMounted) {
    Put("bad.zip", "this is no zip archive at all");
    Put("in/a.txt", Text(3000));
    Zip("cut.zip", "-0", "a.txt");
    Put("cut.zip", Get("cut.zip").substr(0, 1500));
    // An end record alone that counts entries (one here, two in all) is no empty archive.
    Put("counted.zip", std::string("PK\x05\x06\0\0\0\0\x01\0\x02\0", 12) + std::string(10, '\0'));
    FileSystem::CreateDir("folder.zip");
    // Opening a pipe would wait for a writer that never comes.
    ASSERT_EQ(mkfifo("pipe.zip", 0600), 0);
    for (std::string name :
         {"bad.zip", "cut.zip", "counted.zip", "missing.zip", "folder.zip", "pipe.zip"}) {
        test::PrintCapture capture;
        EXPECT_EQ(Mount(name), nullptr) << name;
        EXPECT_EQ(capture.Lines(), (Names{cwd + "/" + name, "Failed to load " + cwd + "/" + name}));
        EXPECT_EQ(FileSystem::GetFileType(FileSystem::StripExt(name)), 0);
    }
}

struct Secret {
    const char* name;
    int size;
};

// Info-ZIP's traditional encryption, read back with the right and the wrong password.
// What saves left in the working folder beside their archives.
Names SaveCopies() {
    Names copies;
    auto names = FileSystem::LoadDir(".");
    for (const std::string& name : *names) {
        if (name.find(".saving") != std::string::npos) copies.push_back(name);
    }
    return copies;
}

class Encrypted : public Packages {
protected:
    void SetUp() override {
        Packages::SetUp();
        for (auto [name, size] : {Secret{"e50.txt", 50}, Secret{"e100.txt", 100}, Secret{"e101.txt", 101},
                                  Secret{"e2000.txt", 2000}, Secret{"f60.txt", 60}}) {
            Put(std::string("in/") + name, Text(size, name[1]));
        }
        Zip("secret.zip", "-P secret", "e50.txt e100.txt e101.txt e2000.txt f60.txt");
        Zip("stored.zip", "-0 -P secret", "e50.txt e101.txt f60.txt");
    }
    Package* Open(const std::string& archive, const std::string& password) {
        Package* package = Mount(archive, password);
        EXPECT_NE(package, nullptr);
        return package;
    }
};

TEST_F(Encrypted, SmallEntriesNeverVerifyThePassword) {
    Package* package = Open("secret.zip", "secret");
    EXPECT_EQ(All(FileSystem::ReadFile("secret/e50.txt")), Text(50, '5'));
    EXPECT_FALSE(package->verified);
    EXPECT_EQ(All(FileSystem::ReadFile("secret/e100.txt")), Text(100, '1'));
    EXPECT_FALSE(package->verified);
    EXPECT_EQ(All(FileSystem::ReadFile("secret/e101.txt")), Text(101, '1'));
    EXPECT_TRUE(package->verified);
    EXPECT_EQ(All(FileSystem::ReadFile("secret/e2000.txt")), Text(2000, '2'));
    EXPECT_EQ(All(FileSystem::ReadFile("secret/f60.txt")), Text(60, '6'));
}

TEST_F(Encrypted, StoredEntries) {
    Package* package = Open("stored.zip", "secret");
    EXPECT_EQ(All(FileSystem::ReadFile("stored/e101.txt")), Text(101, '1'));
    EXPECT_TRUE(package->verified);
    EXPECT_EQ(All(FileSystem::ReadFile("stored/e50.txt")), Text(50, '5'));
}

// Written from a pipe, the sizes trail the data and the check byte is the time's.
TEST_F(Encrypted, EntryWithTrailingSizes) {
    std::string text = Text(3000, 'p');
    Put("in/piped.txt", text);
    ASSERT_EQ(std::system("cd in && zip -q -X -P secret ../piped.zip - < piped.txt"), 0);
    ASSERT_EQ(Get("piped.zip")[6] & 8, 8);
    Package* package = Open("piped.zip", "secret");
    EXPECT_EQ(All(FileSystem::ReadFile("piped/-")), text);
    EXPECT_TRUE(package->verified);
}

// Once the password is known to be right, a mismatch can only be damage, and says so.
TEST_F(Encrypted, DamageAfterVerificationIsReported) {
    std::string data = Get("stored.zip");
    size_t body = 30 + static_cast<unsigned char>(data[26]) + static_cast<unsigned char>(data[28]);
    data[body + 12 + 10] = static_cast<char>(data[body + 12 + 10] ^ 1);
    Put("stored.zip", data);
    Package* package = Open("stored.zip", "secret");
    {
        test::PrintCapture capture;
        EXPECT_EQ(FileSystem::ReadFile("stored/e50.txt"), nullptr);
        EXPECT_TRUE(capture.Lines().empty());
    }
    EXPECT_EQ(All(FileSystem::ReadFile("stored/e101.txt")), Text(101, '1'));
    ASSERT_TRUE(package->verified);
    test::PrintCapture capture;
    EXPECT_EQ(FileSystem::ReadFile("stored/e50.txt"), nullptr);
    EXPECT_EQ(capture.Lines(),
              Names{"Error: Failed to read \"e50.txt\" from package \"" + cwd + "/stored.zip\": bad CRC."});
}

TEST_F(Encrypted, WrongPasswordReadsNothing) {
    for (std::string password : {"wrong", "", "secreT"}) {
        Package* package = Open("secret.zip", password);
        test::PrintCapture capture;
        EXPECT_EQ(FileSystem::ReadFile("secret/e50.txt"), nullptr) << password;
        EXPECT_EQ(FileSystem::ReadFile("secret/e101.txt"), nullptr) << password;
        EXPECT_EQ(FileSystem::ReadFile("secret/e2000.txt"), nullptr) << password;
        EXPECT_FALSE(package->verified);
        // A wrong password is no damage: the caller reports its own failure.
        EXPECT_TRUE(capture.Lines().empty());
        package->Close();
    }
}

TEST_F(Packages, Crc32IsZipsAndZlibs) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 2654435761u) >> 13);
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, bytes.size()}) {
        EXPECT_EQ(PackageFile::Crc32(data, count), crc32(0, data, static_cast<uInt>(count))) << count;
    }
    EXPECT_EQ(PackageFile::Crc32(data, 0), 0u);
}

// Damaged or hostile archives fail the read with one error line and never end the process.
TEST_F(Packages, DamagedEntriesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"stored byte changed (bad CRC)",
         [](const std::string& zip) { Patch(zip, Get(zip).find("abcdefg") + 3, "Z"); }},
        {"huge size", [](const std::string& zip) { Patch(zip, Directory(zip) + 24, "\xF0\xFF\xFF\xFF"); }},
        {"negative size", [](const std::string& zip) { Patch(zip, Directory(zip) + 24, std::string("\x00\x00\x00\x80", 4)); }},
        {"packed size beyond the file", [](const std::string& zip) { Patch(zip, Directory(zip) + 20, "\xF0\xFF\xFF\x7F"); }},
        {"local header moved away", [](const std::string& zip) { Patch(zip, Directory(zip) + 42, std::string("\x00\x00\x10\x00", 4)); }},
        {"unknown method", [](const std::string& zip) { Patch(zip, Directory(zip) + 10, "\x63"); }},
    };
    Put("in/a.txt", Text(3000));
    Zip("good.zip", "-0", "a.txt");
    std::string good = Get("good.zip");
    for (const auto& c : cases) {
        Put("bad.zip", good);
        c.damage("bad.zip");
        Package* package = Mount("bad.zip");
        ASSERT_NE(package, nullptr) << c.what;
        test::PrintCapture capture;
        EXPECT_EQ(FileSystem::ReadFile("bad/a.txt"), nullptr) << c.what;
        ASSERT_EQ(capture.Lines().size(), 1u) << c.what;
        EXPECT_EQ(capture.Lines()[0].rfind("Error: Failed to read \"a.txt\" from package \"" + cwd + "/bad.zip\"", 0), 0u)
            << capture.Lines()[0];
        package->Close();
    }
}

// An entry packed by a method this engine cannot unpack is refused as such, however well the
// method packed it: a deflate bound says nothing of other methods.
TEST_F(Packages, EntriesOfOtherMethodsAreRefusedAsUnknown) {
    struct Case {
        const char* what;
        int method;
        unsigned long size;
    };
    const Case cases[] = {
        {"bzip2, packed small", 12, 100000},
        {"LZMA, packed small", 14, 100000},
        {"bzip2, packed little", 12, 20},
    };
    for (const auto& c : cases) {
        std::remove("other.zip");
        zipFile writer = zipOpen("other.zip", APPEND_STATUS_CREATE);
        ASSERT_NE(writer, nullptr);
        // Written raw as deflated, then marked with the other method in both headers.
        ASSERT_EQ(zipOpenNewFileInZip2(writer, "a.txt", nullptr, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(writer, "0123456789", 10), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZipRaw(writer, c.size, 0x12345678), ZIP_OK);
        ASSERT_EQ(zipClose(writer, nullptr), ZIP_OK);
        const std::string method(1, static_cast<char>(c.method));
        Patch("other.zip", 8, method);
        Patch("other.zip", Directory("other.zip") + 10, method);
        Package* package = Mount("other.zip");
        ASSERT_NE(package, nullptr) << c.what;
        test::PrintCapture capture;
        EXPECT_EQ(FileSystem::ReadFile("other/a.txt"), nullptr) << c.what;
        EXPECT_EQ(capture.Lines(), Names{"Error: Failed to read \"a.txt\" from package \"" + cwd +
                                         "/other.zip\": unknown compression."})
            << c.what;
        packages.pop_back();
    }
}

TEST_F(Packages, DamagedDeflatedEntryIsRefused) {
    Put("in/a.txt", Text(20000));
    Zip("good.zip", "-9", "a.txt");
    std::string data = Get("good.zip");
    size_t body = 30 + 5 + 4;  // local header, name, a little way into the deflate stream
    data[body] = static_cast<char>(data[body] ^ 0x40);
    Put("bad.zip", data);
    ASSERT_NE(Mount("bad.zip"), nullptr);
    test::PrintCapture capture;
    EXPECT_EQ(FileSystem::ReadFile("bad/a.txt"), nullptr);
    EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST_F(Packages, ALaterMountOfTheSameKeyWins) {
    Put("in/a.txt", "first");
    Zip("one.zip", "", "a.txt");
    Put("in/a.txt", "second");
    FileSystem::CreateDir("sub");
    Zip("sub/one.zip", "", "a.txt");
    ASSERT_NE(Mount("one.zip"), nullptr);
    ASSERT_NE(Mount("ONE.zip"), nullptr);
    EXPECT_EQ(FileSystem::LoadText("one/a.txt"), "first");
    packages.pop_back();
    // Unmounting the later package leaves no stale key behind.
    EXPECT_EQ(FileSystem::ReadFile("one/a.txt"), nullptr);
}

// Packages mounted over one another, unmounted, and written back and mounted again, in random
// order: every key answers with the entry of the package mounted last under it, as long as that
// package is mounted, and reads anywhere in an entry give its bytes.
TEST_F(Packages, RandomMountsFollowAMapOfKeys) {
    struct Held {
        Package* package;
        bool root;
        std::string content;
    };
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        auto below = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); };
        std::map<std::string, Held> model;
        std::map<Package*, Names> registered;
        Names everykey;
        // Registers every entry of a package just mounted, read through the package itself.
        auto registerall = [&](Package* package) {
            std::string root = String::Lower(FileSystem::StripExt(package->path));
            registered[package] = {root};
            model[root] = {package, true, ""};
            for (auto& [key, entry] : package->entries) {
                if (key.empty()) continue;
                registered[package].push_back(root + "/" + key);
                model[root + "/" + key] = {package, false, All(entry->Read())};
            }
            everykey.insert(everykey.end(), registered[package].begin(), registered[package].end());
        };
        auto unregister = [&](Package* package) {
            for (const std::string& key : registered[package]) {
                if (model.count(key) && model[key].package == package) model.erase(key);
            }
            registered.erase(package);
        };
        for (int step = 0; step < 40; ++step) {
            const std::string where =
                "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            const size_t op = below(4);
            if (op == 0 || packages.empty()) {
                // Archives named alike under another case or extension mount over one another.
                std::string archive = std::string(1, "pP"[below(2)]) + (below(2) ? ".zip" : ".pak");
                std::vector<std::pair<std::string, std::string>> entries;
                std::vector<int> methods;
                for (size_t n = 1 + below(6); n > 0; --n) {
                    std::string name;
                    for (size_t depth = 1 + below(3); depth > 0; --depth) {
                        name += std::string(name.empty() ? "" : "/") + "abAB"[below(4)] +
                                (below(3) ? "" : ".t");
                    }
                    std::string text(below(3) ? below(20) : below(3000), 'k');
                    for (char& c : text) c = below(2) ? c : static_cast<char>(below(256));
                    entries.emplace_back(name, text);
                    methods.push_back(below(2) ? Z_DEFLATED : 0);
                }
                std::remove(archive.c_str());
                WriteZip(archive, entries, methods);
                Package* package = Mount(archive);
                ASSERT_NE(package, nullptr) << where;
                registerall(package);
                // Names equal but for case: the later one in the archive holds the key.
                std::map<std::string, std::string> last;
                for (const auto& [name, text] : entries) last[String::Lower(name)] = text;
                for (const auto& [name, text] : last) {
                    EXPECT_EQ(model[String::Lower(FileSystem::StripExt(package->path)) + "/" + name]
                                  .content,
                              text)
                        << where;
                }
            } else if (op == 1) {
                auto unmounted = packages.begin() + static_cast<long>(below(packages.size()));
                unregister(unmounted->get());
                packages.erase(unmounted);
            } else if (op == 2) {
                // Written back from memory and mounted again: the same bytes under the same keys.
                auto saved = packages.begin() + static_cast<long>(below(packages.size()));
                std::map<std::string, std::string> before;
                for (auto& [key, entry] : (*saved)->entries) {
                    if (!key.empty()) before[key] = All(entry->Read());
                }
                const std::string path = (*saved)->path;
                (*saved)->modified = true;
                ASSERT_TRUE((*saved)->Close()) << where;
                unregister(saved->get());
                packages.erase(saved);
                Package* again = Mount(path);
                ASSERT_NE(again, nullptr) << where;
                registerall(again);
                std::map<std::string, std::string> after;
                for (auto& [key, entry] : again->entries) {
                    if (!key.empty()) after[key] = All(entry->Read());
                }
                EXPECT_EQ(after, before) << where;
            } else {
                for (auto& [key, held] : model) {
                    std::string spelled = key;
                    for (char& c : spelled) c = below(3) ? c : static_cast<char>(std::toupper(c));
                    if (held.root) {
                        EXPECT_EQ(FileSystem::GetFileType(spelled), 2) << where << " " << key;
                        continue;
                    }
                    EXPECT_EQ(FileSystem::GetFileType(spelled), 1) << where << " " << key;
                    Stream* stream = FileSystem::ReadFile(spelled);
                    ASSERT_NE(stream, nullptr) << where << " " << key;
                    const int size = static_cast<int>(held.content.size());
                    ASSERT_EQ(stream->GetSize(), size) << where << " " << key;
                    for (int reads = 0; reads < 5; ++reads) {
                        const int at = static_cast<int>(below(static_cast<size_t>(size) + 1));
                        const int count =
                            static_cast<int>(below(static_cast<size_t>(size - at) + 1));
                        std::string bytes(static_cast<size_t>(count), '\0');
                        stream->Seek(at);
                        if (count > 0) stream->Read(bytes.data(), count);
                        ASSERT_EQ(bytes, held.content.substr(static_cast<size_t>(at),
                                                             static_cast<size_t>(count)))
                            << where << " " << key;
                    }
                    stream->Release();
                }
            }
            for (const std::string& key : everykey) {
                PackageFile* entry = PackageFactory::FindFile(key);
                auto held = model.find(key);
                ASSERT_EQ(entry != nullptr, held != model.end()) << where << " " << key;
                if (entry) {
                    EXPECT_EQ(entry->owner, held->second.package) << where << " " << key;
                }
            }
        }
        packages.clear();
    }
}

TEST_F(Packages, CloseUnmounts) {
    Put("in/a.txt", "a");
    Zip("p.zip", "", "a.txt");
    Package* package = Mount("p.zip");
    ASSERT_NE(package, nullptr);
    EXPECT_TRUE(package->Close());
    EXPECT_EQ(FileSystem::GetFileType("p/a.txt"), 0);
    EXPECT_EQ(FileSystem::GetFileType("p"), 0);
    EXPECT_EQ(package->root, nullptr);
    EXPECT_EQ(package->archive, nullptr);
    EXPECT_TRUE(package->Close());
}

// Writing back keeps every entry, stored and unencrypted.
TEST_F(Encrypted, ModifiedPackageIsWrittenBackStored) {
    Package* package = Open("secret.zip", "secret");
    package->modified = true;
    EXPECT_TRUE(package->Close());
    EXPECT_EQ(SaveCopies(), Names{});

    unzFile zip = unzOpen("secret.zip");
    ASSERT_NE(zip, nullptr);
    int count = 0;
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip), ++count) {
        unz_file_info info;
        unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        EXPECT_EQ(info.compression_method, 0u);
        EXPECT_EQ(info.flag & 1, 0u);
    }
    unzClose(zip);
    EXPECT_EQ(count, 5);
    ASSERT_NE(Mount("secret.zip"), nullptr);
    EXPECT_EQ(FileSystem::LoadText("secret/e2000.txt"), Text(2000, '2'));
}

// A save replaces what the package was opened from: through a link, the file it names, whose
// permissions stay, as the entries are now written out decrypted.
TEST_F(Encrypted, SaveKeepsTheFileItWasOpenedFrom) {
    FileSystem::CreateDir("real");
    ASSERT_EQ(std::rename("secret.zip", "real/secret.zip"), 0);
    ASSERT_EQ(symlink("real/secret.zip", "secret.zip"), 0);
    ASSERT_EQ(std::rename("stored.zip", "real/stored.zip"), 0);
    // Opened from: the file that is saved, and whether it was reached through a link.
    for (auto [opened, saved, linked] : {std::tuple{"secret.zip", "real/secret.zip", true},
                                         std::tuple{"real/stored.zip", "real/stored.zip", false}}) {
        ASSERT_EQ(chmod(saved, 0600), 0);
        Package* package = Open(opened, "secret");
        package->modified = true;
        EXPECT_TRUE(package->Close()) << opened;
        struct stat status;
        ASSERT_EQ(lstat(opened, &status), 0);
        EXPECT_EQ(S_ISLNK(status.st_mode), linked) << opened;
        ASSERT_EQ(stat(saved, &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << opened;
    }
    ASSERT_NE(Mount("real/secret.zip"), nullptr);
    EXPECT_EQ(All(FileSystem::ReadFile("real/secret/e2000.txt")), Text(2000, '2'));
}

// A save that cannot be done leaves the archive whole and the package mounted.
TEST_F(Encrypted, FailedSaveKeepsEverything) {
    std::string before = Get("secret.zip");
    Package* wrong = Open("secret.zip", "wrong");
    wrong->modified = true;
    {
        test::PrintCapture capture;
        EXPECT_FALSE(wrong->Close());
    }
    EXPECT_EQ(Get("secret.zip"), before);
    EXPECT_EQ(FileSystem::GetFileType("secret/e50.txt"), 1);
    wrong->modified = false;
    wrong->Close();

    Package* package = Open("secret.zip", "secret");
    package->modified = true;
    test::PrintCapture capture;
    {
        FullAfter full(64);
        EXPECT_FALSE(package->Close());
    }
    EXPECT_EQ(capture.Lines(), Names{"Error: Failed to save package \"" + cwd + "/secret.zip\"."});
    EXPECT_EQ(Get("secret.zip"), before);
    EXPECT_EQ(SaveCopies(), Names{});
    EXPECT_EQ(FileSystem::LoadText("secret/e101.txt"), Text(101, '1'));
}

// The bytes kept in memory by a save that failed stay the package's: a reader gets its own copy,
// which it may change and keep after the package is gone.
TEST_F(Encrypted, ReadsAfterAFailedSaveAreIndependent) {
    Package* package = Open("secret.zip", "secret");
    package->modified = true;
    {
        test::PrintCapture capture;
        FullAfter full(64);
        ASSERT_FALSE(package->Close());
    }
    Stream* first = FileSystem::ReadFile("secret/e101.txt");
    Stream* second = FileSystem::ReadFile("secret/e101.txt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->WriteUChar('X');
    first->Seek(first->GetSize());
    first->WriteString("more");
    EXPECT_EQ(All(second), Text(101, '1'));

    EXPECT_TRUE(package->Close());
    EXPECT_EQ(FileSystem::GetFileType("secret/e101.txt"), 0);
    // The reader's stream outlives the entry, and its changes never reached the archive.
    first->Seek(0);
    EXPECT_EQ(All(first), "X" + Text(101, '1').substr(1) + std::string("more", 5));
    ASSERT_NE(Mount("secret.zip"), nullptr);
    EXPECT_EQ(FileSystem::LoadText("secret/e101.txt"), Text(101, '1'));
}

}  // namespace
