/*
 * Tests the driver's asset cache. A load goes through an AssetKind whose create, announce and
 * passflags settings steer it, and the driver keeps managed assets under a key built from the
 * path, so differently spelled paths to one file share one reference-counted asset. The Note kind
 * counts its reads and records its flags, which lets tests tell a cache hit from a fresh read.
 * Mortal and Bundle record when they die, so tests can check the order in which a dying driver
 * deletes its cache. Each test starts with a fresh driver and Notes/A.note holding "alpha", and a
 * last test checks random operations against a map of keys.
 */
#include "core/Asset.h"
#include "core/Driver.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"

#include "InTempDir.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace engine;
using Names = std::vector<std::string>;

namespace {

// The smallest asset kind: the text of its file.
class Note : public Asset {
public:
    // Counts every call, even one that fails, so tests can tell a fresh read from a cache hit. The
    // text is reset first, so a failed read leaves it empty. The stream only shows that the file
    // opens; it is released before the text is loaded by path.
    bool Reload(int flags) override {
        ++reads;
        lastflags = flags;
        Reset();
        Stream* stream = FileSystem::ReadFile(path);
        if (!stream) return false;
        stream->Release();
        text = FileSystem::LoadText(path);
        return true;
    }
    void Reset() override { text.clear(); }
    // Copies only the text field; nothing else of this note is set on the copy here.
    Asset* Copy() override {
        auto* copy = new Note;
        copy->text = text;
        return copy;
    }

    std::string text;
    int lastflags = -1;
    // Shared by every Note and its subclasses and reset in SetUp; tests compare it before and
    // after a load to see whether the file was read.
    static inline int reads = 0;
};

// Has no announce callback. A test that calls LoadAsset with this kind directly therefore sees no
// "Loading" line, only the error line on failure.
Driver::AssetKind NoteKind() {
    Driver::AssetKind kind;
    kind.name = "note";
    kind.create = [] { return new Note; };
    return kind;
}

class Assets : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        FileSystem::CreateDir("Notes");
        std::ofstream("Notes/A.note") << "alpha";
        // The counter is static, so it would otherwise carry over from earlier tests.
        Note::reads = 0;
        driver = new Driver;
    }
    void TearDown() override {
        // Tests that release the driver themselves set this to null so it is not released twice.
        if (driver) driver->Release();
        InTempDir::TearDown();
    }

    // The driver calls announce with the resolved absolute path. A captured print therefore shows
    // one "Loading note" line per real read and none for a cache hit.
    Note* Load(const std::string& path, int flags = 0) {
        Driver::AssetKind kind = NoteKind();
        kind.announce = [](const std::string& real) {
            System::Print("Loading note \"" + real + "\"...");
        };
        return static_cast<Note*>(driver->LoadAsset(path, flags, kind));
    }

    // Searches the global live list instead of dereferencing, so it also works on a pointer to an
    // asset that has already been deleted.
    static bool Alive(Asset* asset) {
        const auto& list = Asset::GetList();
        return std::find(list.begin(), list.end(), asset) != list.end();
    }

    Driver* driver = nullptr;
};

TEST_F(Assets, OnePathOneSharedAsset) {
    test::PrintCapture capture;
    Note* first = Load("Notes/A.note");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "alpha");
    EXPECT_EQ(first->GetPath(), cwd + "/Notes/A.note");
    EXPECT_EQ(first->owner, driver);
    // The folder and extension differ only in case, so this maps to the same key: the cached asset
    // comes back with one more reference, and the file is not read again.
    Note* second = Load("notes/a.NOTE");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(Note::reads, 1);
    EXPECT_EQ(capture.Lines(), Names{"Loading note \"" + cwd + "/Notes/A.note\"..."});
    // FindAsset resolves "./" and case the same way as a load, but it adds no reference.
    EXPECT_EQ(driver->FindAsset("./NOTES/A.note"), first);
    EXPECT_EQ(first->GetRefCount(), 2);
    first->Release();
    first->Release();
}

TEST_F(Assets, UnmanagedLoadsStayOutOfTheCache) {
    // Unmanaged loads bypass the cache in both directions: each one reads the file anew and
    // neither is stored, yet the driver still becomes the owner.
    Note* first = Load("Notes/A.note", Asset::Unmanaged);
    Note* second = Load("Notes/A.note", Asset::Unmanaged);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->lastflags, Asset::Unmanaged);
    EXPECT_EQ(driver->FindAsset("Notes/A.note"), nullptr);
    EXPECT_EQ(first->owner, driver);
    first->Release();
    second->Release();
}

TEST_F(Assets, FailedLoadLeavesNothing) {
    size_t live = Asset::GetList().size();
    test::PrintCapture capture;
    // The announce line comes before the error, and the failed asset is left neither in the live
    // list nor in the cache.
    EXPECT_EQ(Load("Notes/missing.note"), nullptr);
    EXPECT_EQ(capture.Lines(), (Names{"Loading note \"" + cwd + "/Notes/missing.note\"...",
                                      "Error: Failed to load note \"" + cwd + "/Notes/missing.note\""}));
    EXPECT_EQ(Asset::GetList().size(), live);
    EXPECT_EQ(driver->FindAsset("Notes/missing.note"), nullptr);
}

TEST_F(Assets, DriverThatCannotMakeTheKind) {
    Driver::AssetKind kind = NoteKind();
    // A create that returns null fails before announce runs, so only the error line is printed.
    kind.create = [] { return static_cast<Asset*>(nullptr); };
    test::PrintCapture capture;
    EXPECT_EQ(driver->LoadAsset("Notes/A.note", 0, kind), nullptr);
    EXPECT_EQ(capture.Lines(), Names{"Error: Failed to load note \"" + cwd + "/Notes/A.note\""});
}

TEST_F(Assets, CreateNewKeepsTheEmptyAsset) {
    // CreateNew keeps the asset although Reload failed and left the text empty. The asset is
    // cached under a case-insensitive key, and its last release removes that entry.
    Note* note = Load("Notes/missing.note", Asset::CreateNew);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text, "");
    EXPECT_EQ(driver->FindAsset("notes/MISSING.note"), note);
    note->Release();
    EXPECT_EQ(driver->FindAsset("notes/MISSING.note"), nullptr);
}

TEST_F(Assets, ReleasedAssetIsReadAgain) {
    Note* note = Load("Notes/A.note");
    // Releasing at count one removes the cache entry, so the next load reads the changed file and
    // the read count goes from 1 to 2.
    note->Release();
    EXPECT_EQ(driver->FindAsset("Notes/A.note"), nullptr);
    std::ofstream("Notes/A.note") << "changed";
    Note* again = Load("Notes/A.note");
    EXPECT_EQ(again->text, "changed");
    EXPECT_EQ(Note::reads, 2);
    again->Release();
}

TEST_F(Assets, SomeKindsReadWithoutFlags) {
    Driver::AssetKind kind = NoteKind();
    // With passflags false, Reload receives 0 instead of LoadQuiet, as lastflags records.
    kind.passflags = false;
    auto* note = static_cast<Note*>(driver->LoadAsset("Notes/A.note", Asset::LoadQuiet, kind));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->lastflags, 0);
    note->Release();
}

TEST_F(Assets, FindAssetEdges) {
    // An empty path, and a path that climbs above the root, both find nothing.
    EXPECT_EQ(driver->FindAsset(""), nullptr);
    EXPECT_EQ(driver->FindAsset("/.."), nullptr);
    // A path that resolves to nothing finds nothing, even once an asset was kept under it.
    Note* nowhere = Load("/..", Asset::CreateNew);
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(driver->FindAsset("/.."), nullptr);
    nowhere->Release();
    Note* note = Load("Notes/A.note");
    // A cached asset with count zero breaks the cache's rule, and FindAsset asserts on it. The
    // count is put back to 1 so that the release below still works.
    note->refcount = 0;
    EXPECT_ENGINE_ERROR(driver->FindAsset("Notes/A.note"), "Assert failed.");
    note->refcount = 1;
    note->Release();
}

// An entry loaded later under the same key keeps its place when the older asset dies.
TEST_F(Assets, DyingAssetLeavesOnlyItsOwnEntry) {
    Note* old = Load("Notes/A.note");
    Note* newer = Load("Notes/A.note", Asset::Unmanaged);
    // Storing under an existing key replaces the entry, so the older asset's release must remove
    // only entries that still point at it.
    driver->StoreAsset(Driver::KeyOf("Notes/A.note"), newer);
    old->Release();
    EXPECT_EQ(driver->FindAsset("Notes/A.note"), newer);
    newer->Release();
    EXPECT_EQ(driver->FindAsset("Notes/A.note"), nullptr);
}

// Every key of a dying asset goes with it, and only those: one taken over by another asset stays.
TEST_F(Assets, DyingAssetLeavesEveryKeyItHeld) {
    // One unmanaged asset is stored under three keys, and one of those keys is then taken over by
    // a second asset.
    Note* twice = Load("Notes/A.note", Asset::Unmanaged);
    Note* other = Load("Notes/A.note", Asset::Unmanaged);
    driver->StoreAsset(Driver::KeyOf("first"), twice);
    driver->StoreAsset(Driver::KeyOf("second"), twice);
    driver->StoreAsset(Driver::KeyOf("taken"), twice);
    driver->StoreAsset(Driver::KeyOf("taken"), other);
    driver->StoreAsset(Driver::KeyOf("third"), other);
    // twice dies and takes "first" and "second" with it. "taken" now points at other and must
    // survive.
    twice->Release();
    for (auto [key, expected] : {std::pair<const char*, Asset*>{"first", nullptr},
                                 {"second", nullptr},
                                 {"taken", other},
                                 {"third", other}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(driver->FindAsset(key), expected);
    }
    other->Release();
    EXPECT_EQ(driver->FindAsset("taken"), nullptr);
    EXPECT_EQ(driver->FindAsset("third"), nullptr);
}

namespace {

// A note that says when it dies, by the name it was given.
class Mortal : public Note {
public:
    explicit Mortal(std::string name) : name(std::move(name)) {}
    ~Mortal() override { deaths.push_back(name); }
    std::string name;
    static inline Names deaths;
};

}  // namespace

// A dying driver deletes its cached assets newest store first; storing an asset again makes it
// the newest, and one that left the cache is not deleted.
TEST_F(Assets, DyingDriverDeletesNewestStoreFirst) {
    // deaths is static, so it is cleared in case an earlier test filled it.
    Mortal::deaths.clear();
    auto* a = new Mortal("a");
    auto* b = new Mortal("b");
    auto* c = new Mortal("c");
    auto* gone = new Mortal("gone");
    // Each asset is stored directly with its owner set by hand, bypassing LoadAsset. The stores
    // happen in the order a, b, c, gone.
    for (Mortal* mortal : {a, b, c, gone}) {
        mortal->owner = driver;
        driver->StoreAsset(Driver::KeyOf(mortal->name), mortal);
    }
    // Storing a again makes it the newest, so the store order becomes b, c, gone, a.
    driver->StoreAsset(Driver::KeyOf("a"), a);
    // ForgetAsset takes gone out of the cache. The dying driver then only clears its owner, and
    // releasing it is left to the test.
    driver->ForgetAsset(gone);
    driver->Release();
    driver = nullptr;
    // Deleted newest first: a, then c, then b, with gone skipped.
    EXPECT_EQ(Mortal::deaths, (Names{"a", "c", "b"}));
    EXPECT_EQ(gone->owner, nullptr);
    gone->Release();
}

TEST_F(Assets, TextForms) {
    Note* note = Load("Notes/A.note");
    // Debug shows only the path, a Note still reports the base class name, and a driver given no
    // name reports an empty one.
    EXPECT_EQ(note->Debug(), "{path=\"" + cwd + "/Notes/A.note\"}");
    EXPECT_EQ(note->GetClassName(), "Asset");
    EXPECT_EQ(note->filetime, 0);
    EXPECT_EQ(driver->GetName(), "");
    note->Release();
}

TEST_F(Assets, LiveList) {
    Note* note = Load("Notes/A.note");
    Asset* copy = note->Copy();
    EXPECT_TRUE(Alive(note));
    EXPECT_TRUE(Alive(copy));
    // A copy joins the live list at its end and leaves the list on its last release.
    EXPECT_EQ(Asset::GetList().back(), copy);
    copy->Release();
    EXPECT_FALSE(Alive(copy));
    note->Release();
}

// A dying driver takes its cached assets with it, whatever their counts.
TEST_F(Assets, DriverDeletesItsCache) {
    Note* cached = Load("Notes/A.note");
    // cached now has count two but still dies with the driver. loose is unmanaged, so it survives
    // and only loses its owner.
    cached->AddRef();
    Note* loose = Load("Notes/A.note", Asset::Unmanaged);
    driver->Release();
    driver = nullptr;
    EXPECT_FALSE(Alive(cached));
    EXPECT_TRUE(Alive(loose));
    EXPECT_EQ(loose->owner, nullptr);
    loose->Release();
}

}  // namespace

namespace {

// A kind whose load takes another cached asset, as a material takes its textures.
class Bundle : public Note {
public:
    // Records whether the part is still alive at the moment the bundle dies, and releases the part
    // only in that case, so the test can see the deletion order.
    ~Bundle() override {
        const auto& list = Asset::GetList();
        partalive = std::find(list.begin(), list.end(), part) != list.end();
        if (partalive) part->Release();
    }
    // Loads the part through the owner during the bundle's own load. The part is therefore stored
    // in the cache before the bundle is.
    bool Reload(int flags) override {
        Driver::AssetKind kind = NoteKind();
        part = owner->LoadAsset("Notes/A.note", 0, kind);
        return Note::Reload(flags);
    }
    Asset* part = nullptr;
    static inline bool partalive = false;
};

}  // namespace

// Whatever the order of their keys, what a cached asset took during its load outlives it.
TEST_F(Assets, DyingDriverDeletesHoldersBeforeWhatTheyHold) {
    // The lowered key of Z.bundle sorts after notes/a.note and that of 0.bundle sorts before it,
    // so a pass on both shows the result does not follow key order.
    for (const char* name : {"Notes/Z.bundle", "Notes/0.bundle"}) {
        SCOPED_TRACE(name);
        // The driver is released at the end of each pass, so the second pass needs a new one.
        if (!driver) driver = new Driver;
        std::ofstream(name) << "bundle";
        Driver::AssetKind kind;
        kind.name = "bundle";
        kind.create = [] { return new Bundle; };
        Asset* bundle = driver->LoadAsset(name, 0, kind);
        ASSERT_NE(bundle, nullptr);
        // Cleared just before the release, so only the bundle's destructor can set it to true.
        Bundle::partalive = false;
        driver->Release();
        driver = nullptr;
        EXPECT_TRUE(Bundle::partalive);
        EXPECT_FALSE(Alive(bundle));
    }
}

// Loads under every flag and spelling, references added and released, files made and removed,
// paths rewritten by scripts, in random order, against a map of keys and a count per asset: a
// load reads the file exactly when the map has no asset for the key, and the cache and the
// counts follow the map after every step.
TEST_F(Assets, RandomLoadsAndReleasesFollowAMapOfKeys) {
    // Swallows the load and error lines of thousands of loads.
    test::PrintCapture quiet;
    // Starts with no note files, so that the files set matches the folder.
    std::remove("Notes/A.note");
    std::set<std::string> files;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        auto below = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); };
        std::map<std::string, Asset*> cache;
        std::map<Asset*, int> counts;
        std::vector<Asset*> held;  // one entry per reference this test holds
        for (int step = 0; step < 1500; ++step) {
            const std::string where =
                "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            // Only three names, so loads often hit the same key.
            const std::string name = std::string(1, "abc"[below(3)]) + ".note";
            std::string spelled = name;
            for (char& c : spelled) c = below(2) ? c : static_cast<char>(std::toupper(c));
            // Four spellings of one folder: different case, a leading "./", a subfolder climbed
            // back out of, and a backslash. Each must give the same key.
            const std::string folders[] = {"Notes/", "./notes/", "NOTES/x/../", "notes\\"};
            const std::string path = folders[below(4)] + spelled;
            const std::string key = String::Lower(cwd + "/Notes/" + name);
            // Values 0 to 2 load, 3 releases, 4 adds a reference, 5 writes or removes the file, 6
            // rewrites a path, and the rest look a key up.
            const size_t op = below(8);
            if (op < 3) {
                const int flags = static_cast<int>(below(4));
                const bool managed = !(flags & Asset::Unmanaged);
                const int reads = Note::reads;
                Asset* loaded = Load(path, flags);
                // A managed load of a cached key must return the cached asset without a read. Any
                // other load reads once and succeeds only if the file exists or CreateNew is set.
                if (managed && cache.count(key)) {
                    ASSERT_EQ(loaded, cache[key]) << where;
                    EXPECT_EQ(Note::reads, reads) << where;
                } else {
                    EXPECT_EQ(Note::reads, reads + 1) << where;
                    ASSERT_EQ(loaded != nullptr, files.count(name) || (flags & Asset::CreateNew))
                        << where;
                    // Only managed successes enter the model cache; unmanaged ones are just
                    // counted.
                    if (loaded && managed) cache[key] = loaded;
                }
                if (loaded) {
                    ++counts[loaded];
                    held.push_back(loaded);
                }
            } else if (op == 3 && !held.empty()) {
                // Drops one held reference. When the count reaches zero, the model removes every
                // key of that asset, as the driver must.
                auto released = held.begin() + static_cast<long>(below(held.size()));
                Asset* asset = *released;
                held.erase(released);
                asset->Release();
                if (--counts[asset] == 0) {
                    counts.erase(asset);
                    std::erase_if(cache, [&](const auto& entry) { return entry.second == asset; });
                }
            } else if (op == 4 && !held.empty()) {
                Asset* asset = held[below(held.size())];
                asset->AddRef();
                ++counts[asset];
                held.push_back(asset);
            } else if (op == 5) {
                if (below(2)) {
                    std::ofstream("Notes/" + name) << step;
                    files.insert(name);
                } else {
                    std::remove(("Notes/" + name).c_str());
                    files.erase(name);
                }
            } else if (op == 6 && !held.empty()) {
                // The cache entry belongs to the asset, whatever its path says now.
                held[below(held.size())]->path = below(2) ? "" : cwd + "/Notes/" + name;
            } else {
                // Also reached for ops 3, 4 and 6 when nothing is held, so lookups are checked
                // more often than one step in eight.
                auto cached = cache.find(key);
                EXPECT_EQ(driver->FindAsset(path), cached == cache.end() ? nullptr : cached->second)
                    << where;
            }
            // After every step, each tracked asset's count must match the model's.
            for (const auto& [asset, count] : counts)
                ASSERT_EQ(asset->GetRefCount(), count) << where;
        }
        // What the cache holds dies with the driver; the rest is released here.
        for (const auto& [asset, count] : counts) {
            // Cached assets are left to the driver, which deletes them whatever their count;
            // uncached ones have all their references released here.
            bool cached =
                std::any_of(cache.begin(), cache.end(),
                            [&, held = asset](const auto& entry) { return entry.second == held; });
            for (int i = 0; i < count && !cached; ++i) asset->Release();
        }
        driver->Release();
        // A fresh driver for the next seed; TearDown releases the last one.
        driver = new Driver;
    }
}
