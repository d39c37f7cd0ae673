/*
 * Tests a set of breakpoints that maps zero-based line numbers to sets of source keys. Key()
 * normalises a path, and Has() and AnyAt() take a running chunk's one-based current line. Add()
 * and Remove() change the set directly, and Apply() does the same for a list of edits that
 * ReadEdits() decodes from a byte payload in a Bank. Load() merges pairs of a key line and a
 * line-number line from a text file. Lines() exposes the resulting map.
 */
#include "TestSupport.h"

#include "core/Bank.h"
#include "scripting/Breakpoints.h"

#include <gtest/gtest.h>

#include <fstream>

namespace engine::test {
namespace {

TEST(BreakpointsTest, KeysAreLowerCaseWithBackslashes) {
    // Every letter is lower-cased and each forward slash becomes a backslash; a path already using
    // backslashes only loses its capitals.
    EXPECT_EQ(Breakpoints::Key("/Work/Run/Scripts/Test.lua"), "\\work\\run\\scripts\\test.lua");
    EXPECT_EQ(Breakpoints::Key("A\\b"), "a\\b");
}

TEST(BreakpointsTest, LinesAreZeroBasedAndKeysMatchOnlyInTheirOwnForm) {
    Breakpoints breakpoints;
    breakpoints.Add("\\work\\scripts\\a.lua", 0);
    breakpoints.Add("/work/scripts/b.lua", 4);
    struct Case {
        const char* source;
        int currentline;
        bool stops;
    } cases[] = {
        {"/Work/Scripts/A.lua", 1, true},
        {"/work/scripts/a.lua", 2, false},
        // A key written with forward slashes never matches a source.
        {"/work/scripts/b.lua", 5, false},
        {"\\work\\scripts\\a.lua", 1, true},
    };
    for (const Case& c : cases) {
        // The source goes through Key before the lookup, so "/Work/Scripts/A.lua" finds the key
        // added in backslash form, while b's key, stored with forward slashes, can never equal a
        // normalised source.
        EXPECT_EQ(breakpoints.Has(c.source, c.currentline), c.stops) << c.source << " " << c.currentline;
    }
    EXPECT_TRUE(breakpoints.AnyAt(5));
    EXPECT_FALSE(breakpoints.AnyAt(4));
}

TEST(BreakpointsTest, RemovingForgetsEmptyLinesAndIgnoresWhatIsNotSet) {
    Breakpoints breakpoints;
    breakpoints.Add("\\a", 3);
    breakpoints.Add("\\b", 3);
    // Removing a key that was never added, or from a line that holds none, leaves the set
    // unchanged.
    breakpoints.Remove("\\c", 3);
    breakpoints.Remove("\\a", 9);
    EXPECT_EQ(breakpoints.Lines().at(3).size(), 2u);
    breakpoints.Remove("\\a", 3);
    breakpoints.Remove("\\b", 3);
    // When its last key goes, the line itself is erased from the map, so the map ends empty.
    EXPECT_TRUE(breakpoints.Lines().empty());
}

TEST(BreakpointsTest, EditsAddWithOperationOneAndRemoveOtherwise) {
    Breakpoints breakpoints;
    breakpoints.Add("\\a", 1);
    breakpoints.Apply({{1, "\\b", 2}, {2, "\\a", 1}, {0, "\\missing", 5}, {1, "\\c", 2}});
    ASSERT_EQ(breakpoints.Lines().size(), 1u);
    EXPECT_EQ(breakpoints.Lines().at(2).size(), 2u);
    breakpoints.Apply({});
    EXPECT_EQ(breakpoints.Lines().size(), 1u);
}

TEST(BreakpointsTest, EditsAreReadLittleEndianWithTheirKeys) {
    const unsigned char bytes[] = {2, 0, 0, 0,  1, 0, 0, 0, '\\', 'a', 0, 0x10, 0, 0, 0,
                                   7, 0, 0, 0,  0, 0xff, 0xff, 0xff, 0x7f};
    Bank* payload = Bank::Create(sizeof bytes);
    payload->Poke(0, bytes, sizeof bytes);
    std::vector<Breakpoints::Edit> edits = Breakpoints::ReadEdits(payload);
    payload->Release();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].operation, 1);
    EXPECT_EQ(edits[0].key, "\\a");
    EXPECT_EQ(edits[0].line, 16);
    EXPECT_EQ(edits[1].operation, 7);
    EXPECT_EQ(edits[1].key, "");
    EXPECT_EQ(edits[1].line, 0x7fffffff);
    EXPECT_TRUE(Breakpoints::ReadEdits(nullptr).empty());

    // One edit with the smallest size: an empty key (a chunk run from a string).
    const unsigned char one[] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0};
    payload = Bank::Create(sizeof one);
    payload->Poke(0, one, sizeof one);
    edits = Breakpoints::ReadEdits(payload);
    payload->Release();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].key, "");
    EXPECT_EQ(edits[0].line, 3);
}

TEST(BreakpointsTest, FilesHoldPairsOfKeyAndLineNumbers) {
    TempDir dir;
    std::string path = dir.File("breakpoints.txt");
    // Each key line is followed by a line of comma-separated numbers; CRLF endings are accepted
    // and "0x10" reads as 16, while the last key has no number line after it.
    std::ofstream(path, std::ios::binary) << "\\work\\a.lua\r\n3,0x10\r\n\\work\\b.lua\n7\n"
                                             "/Work/D.lua\n5\n\\work\\c.lua\n";
    Breakpoints breakpoints;
    breakpoints.Add("\\work\\a.lua", 1);
    ASSERT_TRUE(breakpoints.Load(path));
    const auto& lines = breakpoints.Lines();
    ASSERT_EQ(lines.size(), 5u);
    for (int line : {1, 3, 16}) EXPECT_EQ(lines.at(line).count("\\work\\a.lua"), 1u) << line;
    EXPECT_EQ(lines.at(7).count("\\work\\b.lua"), 1u);
    // Keys are taken as written: one with capitals and slashes matches no running chunk.
    EXPECT_EQ(lines.at(5).count("/Work/D.lua"), 1u);
    EXPECT_FALSE(breakpoints.Has("/Work/D.lua", 6));
    EXPECT_FALSE(breakpoints.Load(dir.File("missing.txt")));
}

}  // namespace
}  // namespace engine::test
