/*
 * Checks that Stream encodes and decodes the same bytes whether it serves a stdio file or a memory
 * bank through BankStream. One parameterised fixture runs every encoding test on both backings.
 * Fixed tables pin down byte-exact writes (little-endian integers and floats, NUL-ended strings,
 * CR LF lines) and reads, including what a read gets when too few bytes remain. Two seeded random
 * tests replay writes, seeks and reads on the stream and on a plain byte array, then compare
 * position, size, end-of-file state and final bytes. File-only tests cover write failures
 * surfacing at seek, at a turn to reading and at close; bank-only tests cover seek limits,
 * ownership, shrinking and self-writes.
 */
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/Stream.h"

#include "TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace engine;
using Bytes = std::vector<unsigned char>;

namespace {

// The encodings must come out the same whether a stream serves a file or a memory bank.
enum class Backing { File, Bank };

// Supplies the suffix gtest appends to each instantiated test name, so failures say which backing
// broke.
std::string Name(const testing::TestParamInfo<Backing>& info) {
    return info.param == Backing::File ? "File" : "Bank";
}

// Holds at most one bank at a time in bank. Loops that make several streams release and null it
// between cases, so TearDown never releases a bank twice.
class Encodings : public testing::TestWithParam<Backing> {
protected:
    // A stream over the bytes, at position 0, open for reading and writing.
    Stream* Over(const Bytes& bytes) {
        // A bank backing gets a bank of exactly the given size, with the bytes poked in.
        if (GetParam() == Backing::Bank) {
            bank = Bank::Create(static_cast<int>(bytes.size()));
            // Skipped when empty, where there is nothing to copy.
            if (!bytes.empty()) bank->Poke(0, bytes.data(), static_cast<int>(bytes.size()));
            // Passes false for ownership: as the ownership test below shows, releasing such a
            // stream leaves the bank alive, so the fixture releases it.
            return BankStream::Create(bank, false);
        }
        // The temporary ofstream is destroyed at the end of this statement, closing the file
        // before fopen reopens it; r+b needs the file to exist, which this guarantees.
        std::ofstream(filename, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        // The stream takes the FILE; releasing it also closes the file, as the close-failure test
        // below shows.
        return new Stream(std::fopen(filename.c_str(), "r+b"), Stream::ModeReadWrite);
    }

    // Everything the stream holds, read behind its back; the stream is released.
    Bytes Contents(Stream* stream) {
        // Releasing first makes a file stream flush and close, so reading the file from disk sees
        // every byte; a bank outlives its non-owning stream.
        stream->Release();
        if (GetParam() == Backing::Bank) return Bytes(bank->GetData(), bank->GetData() + bank->GetSize());
        std::ifstream in(filename, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The two backings report the same overrun in different words.
    std::string OverrunMessage() {
        return GetParam() == Backing::Bank ? "Bankstream overrun error." : "Stream read error.";
    }

    void TearDown() override {
        if (bank) bank->Release();
    }

    test::TempDir folder;
    // Declared after folder, so folder is built before this initialiser asks it for a path.
    std::string filename = folder.File("stream.bin");
    Bank* bank = nullptr;
};

struct WriteCase {
    const char* what;
    std::function<void(Stream*)> write;
    Bytes expected;
};

TEST_P(Encodings, WritesAreByteExact) {
    // Covers the byte order of each width, the NUL after strings, CR LF after lines, and an
    // in-place overwrite that changes one byte without shortening the four already written.
    const WriteCase cases[] = {
        {"uchar", [](Stream* s) { s->WriteUChar(0xAB); }, {0xAB}},
        {"ushort", [](Stream* s) { s->WriteUShort(0x1234); }, {0x34, 0x12}},
        {"ushort max", [](Stream* s) { s->WriteUShort(65535); }, {0xFF, 0xFF}},
        {"int 1", [](Stream* s) { s->WriteInt(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"int -2", [](Stream* s) { s->WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int min", [](Stream* s) { s->WriteInt(INT_MIN); }, {0x00, 0x00, 0x00, 0x80}},
        {"float 1", [](Stream* s) { s->WriteFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"float -0.5", [](Stream* s) { s->WriteFloat(-0.5f); }, {0x00, 0x00, 0x00, 0xBF}},
        {"empty string", [](Stream* s) { s->WriteString(""); }, {0x00}},
        {"string ab", [](Stream* s) { s->WriteString("ab"); }, {0x61, 0x62, 0x00}},
        {"empty line", [](Stream* s) { s->WriteLine(""); }, {0x0D, 0x0A}},
        {"line ab", [](Stream* s) { s->WriteLine("ab"); }, {0x61, 0x62, 0x0D, 0x0A}},
        {"int then string", [](Stream* s) { s->WriteInt(5); s->WriteString("ab"); },
         {0x05, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00}},
        {"raw block", [](Stream* s) { s->Write("xyz", 3); }, {0x78, 0x79, 0x7A}},
        {"overwrite in the middle", [](Stream* s) { s->WriteInt(0); s->Seek(1); s->WriteUChar(9); },
         {0x00, 0x09, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        // A fresh empty stream per case, so one case's bytes never leak into the next.
        Stream* stream = Over({});
        c.write(stream);
        EXPECT_EQ(Contents(stream), c.expected) << c.what;
        // Released and nulled here so the next Over makes a new bank and TearDown finds nothing
        // left.
        if (bank) bank->Release();
        bank = nullptr;
    }
}

struct ReadCase {
    const char* what;
    Bytes bytes;
    // Each step reads something and says what it saw.
    std::function<std::vector<std::string>(Stream*)> steps;
    std::vector<std::string> expected;
};

// Shapes the position as "@n" so it can sit in the same list as the values read.
std::string At(Stream* s) { return "@" + std::to_string(s->GetPos()); }

TEST_P(Encodings, ReadsDecodeTheTable) {
    // Short typed reads return 0 and leave the position unmoved, for example an int with three
    // bytes left gives "0" and "@0". A string read also needs at least four bytes left, so "ab"
    // plus NUL gives "" at @0.
    const ReadCase cases[] = {
        {"short -1", {0xFF, 0xFF}, [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadShort())}; }, {"-1"}},
        {"ushort 65535", {0xFF, 0xFF}, [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadUShort())}; }, {"65535"}},
        {"int 1", {0x01, 0x00, 0x00, 0x00}, [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadInt())}; }, {"1"}},
        {"int min", {0x00, 0x00, 0x00, 0x80}, [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadInt())}; }, {"-2147483648"}},
        {"uint max", {0xFF, 0xFF, 0xFF, 0xFF}, [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadUInt())}; }, {"4294967295"}},
        {"float 1", {0x00, 0x00, 0x80, 0x3F}, [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadFloat())}; }, {"1.000000"}},
        {"uchar", {0xFE}, [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadUChar()), At(s)}; }, {"254", "@1"}},
        {"int with three bytes left", {1, 2, 3},
         [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadInt()), At(s)}; }, {"0", "@0"}},
        {"short with one byte left", {1},
         [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadShort()), At(s)}; }, {"0", "@0"}},
        {"float with two bytes left", {1, 2},
         [](Stream* s) { return std::vector<std::string>{std::to_string(s->ReadFloat()), At(s)}; }, {"0.000000", "@0"}},
        {"strings with a limit", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x00, 0x67, 0x68, 0x00, 0x00, 0x00, 0x00},
         [](Stream* s) {
             std::vector<std::string> seen;
             // ReadString(3) stops after three characters without consuming anything more: "abc"
             // at @3.
             seen.push_back(s->ReadString(3)), seen.push_back(At(s));
             // A limit of 0 means no limit: this reads "def" and consumes its NUL, ending at @7.
             // The three trailing NULs leave the next read six bytes, above the four it needs.
             seen.push_back(s->ReadString(0)), seen.push_back(At(s));
             seen.push_back(s->ReadString()), seen.push_back(At(s));
             return seen;
         },
         {"abc", "@3", "def", "@7", "gh", "@10"}},
        {"short string at the end", {0x61, 0x62, 0x00},
         [](Stream* s) { return std::vector<std::string>{s->ReadString(), At(s)}; }, {"", "@0"}},
        {"line endings", {0x61, 0x62, 0x0D, 0x0A, 0x63, 0x64, 0x0D, 0x65, 0x66, 0x0A},
         [](Stream* s) {
             // The three lines end with CR LF, a lone CR and a lone LF. The CR before 'e' ends
             // "cd" without eating the 'e'.
             std::vector<std::string> seen{s->ReadLine(), s->ReadLine(), s->ReadLine()};
             seen.push_back(s->Eof() ? "eof" : "more");
             return seen;
         },
         {"ab", "cd", "ef", "eof"}},
        {"CR at the very end", {0x61, 0x62, 0x0D},
         [](Stream* s) { return std::vector<std::string>{s->ReadLine(), s->Eof() ? "eof" : "more"}; }, {"ab", "eof"}},
        {"lone LF", {0x0A}, [](Stream* s) { return std::vector<std::string>{s->ReadLine(), At(s)}; }, {"", "@1"}},
        {"NUL ends a line", {0x61, 0x00, 0x62},
         [](Stream* s) { return std::vector<std::string>{s->ReadLine(), s->ReadLine()}; }, {"a", "b"}},
        {"empty stream", {},
         [](Stream* s) { return std::vector<std::string>{s->ReadLine(), s->ReadString(), s->Eof() ? "eof" : "more"}; },
         {"", "", "eof"}},
        {"negative seek", {1, 2, 3},
         [](Stream* s) { s->ReadUChar(); s->Seek(-5); return std::vector<std::string>{At(s), s->Eof() ? "eof" : "more"}; },
         {"@1", "more"}},
        {"seek to the size", {1, 2, 3},
         [](Stream* s) { s->Seek(3); return std::vector<std::string>{At(s), s->Eof() ? "eof" : "more"}; }, {"@3", "eof"}},
    };
    // Each case gets its own stream over its own bytes.
    for (const auto& c : cases) {
        Stream* stream = Over(c.bytes);
        EXPECT_EQ(c.steps(stream), c.expected) << c.what;
        // Called only to release the stream; the bytes are not checked.
        Contents(stream);
        if (bank) bank->Release();
        bank = nullptr;
    }
}

TEST_P(Encodings, WrittenValuesReadBack) {
    Stream* stream = Over({});
    stream->WriteInt(-123456);
    stream->WriteUShort(40000);
    stream->WriteFloat(3.25f);
    stream->WriteString("name");
    stream->WriteLine("line");
    stream->WriteUChar(7);
    // 4 for the int, 2 for the ushort, 4 for the float, 5 for "name" plus NUL, 6 for "line" plus
    // CR LF and 1 for the uchar: 22.
    EXPECT_EQ(stream->GetSize(), 4 + 2 + 4 + 5 + 6 + 1);
    stream->Seek(0);
    EXPECT_EQ(stream->ReadInt(), -123456);
    EXPECT_EQ(stream->ReadUShort(), 40000);
    EXPECT_EQ(stream->ReadFloat(), 3.25f);
    EXPECT_EQ(stream->ReadString(), "name");
    EXPECT_EQ(stream->ReadLine(), "line");
    EXPECT_EQ(stream->ReadUChar(), 7);
    EXPECT_TRUE(stream->Eof());
    stream->Release();
}

// Writes of every kind mixed with seeks and reads, in place and at the end: the stream always
// reads, and finally holds, the bytes a plain array given the same writes holds.
TEST_P(Encodings, RandomWritesSeeksAndReadsKeepTheBytesWritten) {
    // Seeded generators make runs repeatable, and where names the seed and step, so any failure
    // can be replayed.
    for (unsigned seed = 1; seed <= 100; ++seed) {
        std::mt19937 rng(seed);
        Stream* stream = Over({});
        Bytes model;
        int position = 0;
        // Mirrors a write at the model's position: it overwrites and grows the array only by what
        // runs past the end, as the stream's size should.
        auto put = [&](const void* data, size_t count) {
            if (position + count > model.size()) model.resize(position + count);
            std::memcpy(model.data() + position, data, count);
            position += static_cast<int>(count);
        };
        // Bytes after the position; reads below only run when enough remain, so the model never
        // needs the short-read rule.
        auto left = [&] { return static_cast<int>(model.size()) - position; };
        for (int step = 0; step < 60; ++step) {
            const std::string where =
                "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            const uint32_t bits = static_cast<uint32_t>(rng());
            // Five kinds of write, a seek, an int read, and by default a byte read.
            switch (rng() % 8) {
                // The model copies bits in host byte order, so it agrees with the stream's
                // little-endian bytes only on a little-endian host.
                case 0: stream->WriteInt(static_cast<int>(bits)), put(&bits, 4); break;
                case 1: stream->WriteUChar(static_cast<unsigned char>(bits)), put(&bits, 1); break;
                case 2:
                    stream->WriteUShort(static_cast<unsigned short>(bits)), put(&bits, 2);
                    break;
                case 3: {
                    // Any 32 bits: NaN payloads, denormals and negative zero included.
                    float value;
                    std::memcpy(&value, &bits, 4);
                    stream->WriteFloat(value);
                    put(&bits, 4);
                    break;
                }
                case 4: {
                    // 0 to 299 characters, each from 1 to 255, so no NUL sits inside. The model's
                    // size plus one byte then matches what WriteString writes.
                    std::string text(bits % 300, 'x');
                    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
                    stream->WriteString(text);
                    put(text.c_str(), text.size() + 1);
                    break;
                }
                case 5:
                    // Any spot from 0 to the size inclusive, never past it, so both backings
                    // accept the seek.
                    position = static_cast<int>(bits % (model.size() + 1));
                    stream->Seek(position);
                    break;
                case 6:
                    if (left() >= 4) {
                        uint32_t read = static_cast<uint32_t>(stream->ReadInt()), held;
                        std::memcpy(&held, model.data() + position, 4);
                        ASSERT_EQ(read, held) << where;
                        position += 4;
                    }
                    break;
                default:
                    if (left() >= 1) {
                        ASSERT_EQ(stream->ReadUChar(), model[position++]) << where;
                    }
                    break;
            }
            // Checked after every step, not only at the end, so the first step that goes wrong is
            // reported.
            ASSERT_EQ(stream->GetPos(), position) << where;
            ASSERT_EQ(stream->GetSize(), static_cast<int>(model.size())) << where;
        }
        // The final bytes must match, which for a file also proves that release flushed
        // everything.
        EXPECT_EQ(Contents(stream), model) << "seed " << seed;
        if (bank) bank->Release();
        bank = nullptr;
    }
}

// Reads of every kind against a plain array, over bytes rich in NUL, CR and LF: typed reads
// with too few bytes left, strings with and without a limit, lines with every terminator,
// block reads past the end and seeks past it. Position, size and EOF follow the array after
// every step.
TEST_P(Encodings, RandomReadsFollowAPlainArray) {
    // Only a bank can be resized from outside, so only the bank run draws the resize operation.
    const bool overbank = GetParam() == Backing::Bank;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        // Uniform in 0 to n-1, and 0 when n is 0 or less, so an empty model never divides by zero.
        auto below = [&](int n) {
            return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n));
        };
        // One byte in three is NUL, LF or CR, so terminators are common; the rest are lowercase
        // letters.
        auto byte = [&]() -> unsigned char {
            const unsigned char special[] = {0, 10, 13};
            return below(3) == 0 ? special[below(3)] : static_cast<unsigned char>('a' + below(26));
        };
        Bytes model(static_cast<size_t>(below(20)));
        for (unsigned char& c : model) c = byte();
        Stream* stream = Over(model);
        int position = 0;
        auto put = [&](const void* data, size_t count) {
            // Zero-fills any gap, which a file seek past the end leaves before a write.
            if (position + count > model.size()) model.resize(position + count, 0);
            std::memcpy(model.data() + position, data, count);
            position += static_cast<int>(count);
        };
        // The next width bytes as a value, or 0 with the position kept when fewer are left.
        auto typed = [&](int width) {
            uint32_t value = 0;
            if (static_cast<int>(model.size()) - position >= width) {
                std::memcpy(&value, model.data() + position, static_cast<size_t>(width));
                position += width;
            }
            return value;
        };
        for (int step = 0; step < 1500; ++step) {
            const std::string where =
                "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            const int size = static_cast<int>(model.size());
            // Operations 0 to 11 run on both backings; 12 falls to the default resize.
            const int op = below(overbank ? 13 : 12);
            switch (op) {
                case 0: {
                    std::string text(static_cast<size_t>(below(5)), 'x');
                    for (char& c : text) c = static_cast<char>(byte() == 0 ? 'z' : byte());
                    stream->WriteString(text);
                    put(text.c_str(), text.size() + 1);
                    break;
                }
                case 1: {
                    const unsigned char value = byte();
                    stream->WriteUChar(value);
                    put(&value, 1);
                    break;
                }
                case 2: {
                    // A bank stream refuses to pass the end; a file may, and a write there fills
                    // the gap with zeros.
                    const int target = below(size + 4) - 1;
                    // A bank accepts a seek to exactly its size but not beyond; the failed seek
                    // leaves the position alone.
                    if (target > size && overbank) {
                        EXPECT_ENGINE_ERROR(stream->Seek(target), "Bankstream overrun error.")
                            << where;
                    } else {
                        stream->Seek(target);
                        // A negative target is ignored by the stream, so the model keeps its
                        // position.
                        if (target >= 0) position = target;
                    }
                    break;
                }
                case 3:
                    // At or past the end a byte read fails with the backing's message and moves
                    // nothing.
                    if (position >= size) {
                        EXPECT_ENGINE_ERROR(stream->ReadUChar(), OverrunMessage()) << where;
                    } else {
                        ASSERT_EQ(stream->ReadUChar(), model[static_cast<size_t>(position++)])
                            << where;
                    }
                    break;
                case 4:
                    // typed supplies 0 and the unmoved position whenever the stream should refuse
                    // a short read.
                    ASSERT_EQ(stream->ReadShort(), static_cast<short>(typed(2))) << where;
                    break;
                case 5:
                    ASSERT_EQ(stream->ReadUShort(), static_cast<unsigned short>(typed(2))) << where;
                    break;
                case 6: ASSERT_EQ(stream->ReadInt(), static_cast<int>(typed(4))) << where; break;
                case 7: {
                    const float read = stream->ReadFloat();
                    uint32_t bits;
                    std::memcpy(&bits, &read, 4);
                    ASSERT_EQ(bits, typed(4)) << where;
                    break;
                }
                case 8: {
                    // Zero (no limit) about a third of the time, otherwise 1 to 5.
                    const int limit = below(4) == 0 ? 0 : below(6);
                    std::string expected;
                    // Below four bytes left the stream returns "" and moves nothing. Otherwise it
                    // reads up to a NUL, which is consumed, or until the limit, where the next
                    // byte is left unread.
                    if (size - position >= 4) {
                        while (position < size) {
                            const unsigned char c = model[static_cast<size_t>(position++)];
                            if (c == 0) break;
                            expected += static_cast<char>(c);
                            if (limit > 0 && static_cast<int>(expected.size()) >= limit) break;
                        }
                    }
                    ASSERT_EQ(stream->ReadString(limit), expected) << where;
                    break;
                }
                case 9:
                case 10: {
                    std::string expected;
                    unsigned char c = 0;
                    // A line ends at NUL, LF or CR, whichever comes first, or at the end of data;
                    // the terminator is consumed.
                    while (position < size) {
                        c = model[static_cast<size_t>(position++)];
                        if (c == 0 || c == 10 || c == 13) break;
                        expected += static_cast<char>(c);
                    }
                    // A CR directly followed by LF takes the LF too, so CR LF counts as one
                    // ending.
                    if (c == 13 && position < size && model[static_cast<size_t>(position)] == 10)
                        ++position;
                    ASSERT_EQ(stream->ReadLine(), expected) << where;
                    break;
                }
                case 11: {
                    // A bank stream past its end refuses even an empty read; a file does nothing.
                    const int count = below(8);
                    unsigned char buffer[8];
                    // A read asking for more than remains fails. With a count of 0 this only
                    // happens past the end: size 3, position 5, count 0 fails on a bank, while a
                    // file does nothing.
                    if (count > size - position && (count > 0 || overbank)) {
                        EXPECT_ENGINE_ERROR(stream->Read(buffer, count), OverrunMessage()) << where;
                    } else {
                        stream->Read(buffer, count);
                        // A read that succeeds must copy exactly the model's bytes from the
                        // position.
                        ASSERT_TRUE(std::equal(buffer, buffer + count, model.begin() + position))
                            << where;
                        position += count;
                    }
                    break;
                }
                default: {
                    // The bank cut or grown under its stream, which keeps its position.
                    const int resized = below(size + 8);
                    bank->Resize(resized);
                    model.resize(static_cast<size_t>(resized), 7);
                    for (int at = size; at < resized; ++at) bank->PokeByte(at, 7);
                    break;
                }
            }
            ASSERT_EQ(stream->GetPos(), position) << where;
            ASSERT_EQ(stream->GetSize(), static_cast<int>(model.size())) << where;
            // Eof means the position is at or past the size, including past it after a file seek
            // or a bank cut.
            ASSERT_EQ(stream->Eof(), position >= static_cast<int>(model.size())) << where;
        }
        // Bytes written beyond a gap, or kept through resizes, must all be in the backing at the
        // end.
        EXPECT_EQ(Contents(stream), model) << "seed " << seed;
        if (bank) bank->Release();
        bank = nullptr;
    }
}

TEST_P(Encodings, SizeAndPositionAfterWrites) {
    Stream* stream = Over({});
    stream->WriteInt(1);
    stream->WriteInt(2);
    EXPECT_EQ(stream->GetSize(), 8);
    EXPECT_EQ(stream->GetPos(), 8);
    stream->Seek(0);
    // Seeking back does not shrink the data; Eof is false because eight bytes lie ahead.
    EXPECT_EQ(stream->GetSize(), 8);
    EXPECT_FALSE(stream->Eof());
    stream->Release();
}

// A block written past the end raises the size by itself, without a typed write after it.
TEST_P(Encodings, BlockWritesRaiseTheSize) {
    Stream* stream = Over({1, 2});
    const unsigned char block[3] = {7, 8, 9};
    stream->Seek(1);
    // From position 1 of two bytes, one byte is overwritten and two appended, so position and size
    // are both 4.
    stream->Write(block, 3);
    EXPECT_EQ(stream->GetPos(), 4);
    EXPECT_EQ(stream->GetSize(), 4);
    stream->Seek(0);
    EXPECT_EQ(stream->GetSize(), 4);
    EXPECT_EQ(Contents(stream), (Bytes{1, 7, 8, 9}));
}

TEST_P(Encodings, MisuseIsReported) {
    Stream* stream = Over({1, 2, 3, 4});
    char buffer[16];
    // Negative counts are rejected before any transfer.
    EXPECT_ENGINE_ERROR(stream->Read(buffer, -1), "Illegal stream read size.");
    EXPECT_ENGINE_ERROR(stream->Write(buffer, -1), "Illegal stream write size.");
    // The 64-bit reads refuse outright, on both backings.
    EXPECT_ENGINE_ERROR(stream->ReadLong(), "Do not use this function.");
    EXPECT_ENGINE_ERROR(stream->ReadULong(), "Do not use this function.");
    stream->Release();
}

// A read that cannot be served whole fails the same way on both backings, and moves nothing.
TEST_P(Encodings, ShortReadsFail) {
    Stream* stream = Over({1, 2, 3, 4});
    char buffer[16] = {};
    stream->ReadUChar();
    // Three bytes remain and four are asked for: the read fails whole and the position stays 1.
    EXPECT_ENGINE_ERROR(stream->Read(buffer, 4), OverrunMessage());
    EXPECT_EQ(stream->GetPos(), 1);
    // The largest count fails the same way and also leaves the position alone.
    EXPECT_ENGINE_ERROR(stream->Read(buffer, INT_MAX), OverrunMessage());
    EXPECT_EQ(stream->GetPos(), 1);
    // Exactly the three remaining bytes succeed; the last of them, value 4, lands in buffer[2].
    stream->Read(buffer, 3);
    EXPECT_EQ(buffer[2], 4);
    // Now at the end, so even one byte fails.
    EXPECT_ENGINE_ERROR(stream->ReadUChar(), OverrunMessage());
    stream->Release();
    if (bank) bank->Release();
    bank = nullptr;
    // A stream with no bytes at all has no byte to give either.
    Stream* empty = Over({});
    EXPECT_ENGINE_ERROR(empty->ReadUChar(), OverrunMessage());
    EXPECT_EQ(empty->GetPos(), 0);
    empty->Release();
}

INSTANTIATE_TEST_SUITE_P(Stream, Encodings, testing::Values(Backing::File, Backing::Bank), Name);

TEST(FileStream, WriteToReadOnlyFileIsReported) {
    test::TempDir folder;
    std::ofstream(folder.File("a.bin")) << "abcd";
    // Opened rb and in read mode, so writes must fail.
    auto* stream = new Stream(std::fopen(folder.File("a.bin").c_str(), "rb"), Stream::ModeRead);
    EXPECT_ENGINE_ERROR(stream->WriteInt(1), "Stream write error.");
    EXPECT_EQ(stream->GetSize(), 4);
    EXPECT_EQ(stream->GetPos(), 0);
    // The write failed and changed nothing: the bytes 'a' to 'd' read back as little-endian
    // 0x64636261.
    EXPECT_EQ(stream->ReadInt(), 0x64636261);
    stream->Release();
}

// Buffered writes to a full device fail only when the file is closed.
TEST(FileStream, FailureAtCloseIsReported) {
    // /dev/full opens but refuses every write; the test skips where it is absent.
    std::FILE* full = std::fopen("/dev/full", "w+b");
    if (!full) GTEST_SKIP() << "no /dev/full";
    auto* stream = new Stream(full, Stream::ModeWrite);
    // Four bytes fit in the stdio buffer, so nothing fails yet.
    stream->WriteInt(1);
    // Created before Release, so it catches what the close reports; Release reports rather than
    // raising.
    test::ErrorRecorder recorder;
    stream->Release();
    EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"Error closing file."});
}

// A seek sends the buffered bytes to the file first (a header written last, say); when the
// file refuses them that is the writes' failure, not a loss that nothing reports.
TEST(FileStream, BufferedBytesLostAtASeekAreReported) {
    std::FILE* full = std::fopen("/dev/full", "w+b");
    if (!full) GTEST_SKIP() << "no /dev/full";
    auto* stream = new Stream(full, Stream::ModeWrite);
    stream->WriteInt(1);
    // The seek flushes first; the refused flush comes back as a write error from Seek itself.
    EXPECT_ENGINE_ERROR(stream->Seek(0), "Stream write error.");
    // After an explicit Close, Release has nothing further to report.
    stream->Close();
    stream->Release();
}

// Reading after a write sends the buffered bytes to the file first; a file that holds bytes
// to read but refuses the write (a full disk under a file being patched) is the writes' failure.
TEST(FileStream, BufferedBytesLostAtATurnToReadingAreReported) {
    // stdio callbacks over a 64-byte file of 7s whose position lives in the cookie. Reads are cut
    // at byte 64, every write fails with ENOSPC, and seeks resolve SEEK_CUR and SEEK_END against
    // the cookie and 64.
    struct Refusing {
        static ssize_t Read(void* position, char* buffer, size_t size) {
            size = std::min<size_t>(size, 64 - *static_cast<off64_t*>(position));
            std::memset(buffer, 7, size);
            *static_cast<off64_t*>(position) += static_cast<off64_t>(size);
            return static_cast<ssize_t>(size);
        }
        static ssize_t Write(void*, const char*, size_t) {
            errno = ENOSPC;
            return -1;
        }
        static int Seek(void* position, off64_t* offset, int whence) {
            if (whence == SEEK_CUR) *offset += *static_cast<off64_t*>(position);
            if (whence == SEEK_END) *offset += 64;
            *static_cast<off64_t*>(position) = *offset;
            return 0;
        }
    };
    off64_t position = 0;
    std::FILE* file =
        fopencookie(&position, "r+b", {&Refusing::Read, &Refusing::Write, &Refusing::Seek, nullptr});
    ASSERT_NE(file, nullptr);
    auto* stream = new Stream(file, Stream::ModeReadWrite);
    // The size comes from seeking to the end, which the cookie answers with 64.
    ASSERT_EQ(stream->GetSize(), 64);
    stream->WriteInt(1);
    // The read must flush the buffered int first. The refused flush is reported as a write error
    // rather than hidden behind the 7s that could have been read.
    EXPECT_ENGINE_ERROR(stream->ReadInt(), "Stream write error.");
    stream->Close();
    stream->Release();
}

// Closing early answers for the buffered bytes; the stream refuses work afterwards.
TEST(FileStream, CloseAnswersForTheBufferedBytes) {
    test::TempDir folder;
    auto* kept = new Stream(std::fopen(folder.File("a.bin").c_str(), "w+b"), Stream::ModeReadWrite);
    kept->WriteInt(1);
    // True once the buffered bytes reach the file and it closes.
    EXPECT_TRUE(kept->Close());
    EXPECT_ENGINE_ERROR(kept->WriteInt(2), "Stream write error.");
    char buffer[4];
    // After close, writes and reads fail with their usual messages.
    EXPECT_ENGINE_ERROR(kept->Read(buffer, 4), "Stream read error.");
    // A seek after close raises nothing and still sets the position.
    kept->Seek(0);
    EXPECT_EQ(kept->GetPos(), 0);
    kept->Release();
    // The four bytes written before Close are on disk.
    EXPECT_EQ(std::filesystem::file_size(folder.File("a.bin")), 4u);

    std::FILE* full = std::fopen("/dev/full", "w+b");
    if (!full) GTEST_SKIP() << "no /dev/full";
    auto* lost = new Stream(full, Stream::ModeWrite);
    lost->WriteInt(1);
    // Close returns false because the flush to /dev/full fails.
    EXPECT_FALSE(lost->Close());
    test::ErrorRecorder recorder;
    lost->Release();
    // The caller already learned of the failure from Close, so Release adds nothing.
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST(FileStream, SeekBeyondTheSizeThenWriteExtends) {
    test::TempDir folder;
    auto* stream = new Stream(std::fopen(folder.File("a.bin").c_str(), "w+b"), Stream::ModeWrite);
    // Seeking past the end of an empty file is allowed; there is nothing to read there.
    stream->Seek(6);
    EXPECT_TRUE(stream->Eof());
    EXPECT_ENGINE_ERROR(stream->ReadUChar(), "Stream read error.");
    stream->WriteUShort(0x0102);
    // Writing two bytes at offset 6 makes the file 8 bytes long, with the gap before them filled.
    EXPECT_EQ(stream->GetSize(), 8);
    stream->Release();
}

// Reads and writes may alternate on one file without a seek between them.
TEST(FileStream, ReadThenWriteInPlace) {
    test::TempDir folder;
    std::ofstream(folder.File("a.bin")) << "abcdef";
    auto* stream = new Stream(std::fopen(folder.File("a.bin").c_str(), "r+b"), Stream::ModeReadWrite);
    EXPECT_EQ(stream->ReadUChar(), 'a');
    // Overwrites 'b' right after a read. C stdio needs a flush or seek between such turns on an
    // update stream, and the test shows the stream handles that itself.
    stream->WriteUChar('X');
    EXPECT_EQ(stream->ReadUChar(), 'c');
    stream->Release();
    std::ifstream in(folder.File("a.bin"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "aXcdef");
}

TEST(BankStream, SeekRules) {
    Bank* bank = Bank::Create(3);
    // True hands the bank to the stream, so releasing the stream frees it; the test never releases
    // the bank.
    BankStream* stream = BankStream::Create(bank, true);
    stream->Seek(3);
    EXPECT_TRUE(stream->Eof());
    EXPECT_ENGINE_ERROR(stream->Seek(4), "Bankstream overrun error.");
    // A negative seek is ignored, leaving the stream at 3.
    stream->Seek(-1);
    EXPECT_EQ(stream->GetPos(), 3);
    // A count that would pass the end fails without growing the bank.
    EXPECT_ENGINE_ERROR(stream->Write("x", INT_MAX), "Bankstream overrun error.");
    EXPECT_EQ(bank->GetSize(), 3);
    stream->Release();
}

TEST(BankStream, WritingGrowsTheBankAndOwnershipDecidesItsLife) {
    Bank* bank = Bank::Create(0);
    BankStream* stream = BankStream::Create(bank, false);
    stream->WriteInt(5);
    stream->WriteString("ab");
    stream->Release();
    ASSERT_EQ(bank->GetSize(), 7);
    EXPECT_EQ(Bytes(bank->GetData(), bank->GetData() + 7), (Bytes{5, 0, 0, 0, 0x61, 0x62, 0}));
    // The non-owning stream gave back its hold, leaving the caller's single reference.
    EXPECT_EQ(bank->GetRefCount(), 1);
    bank->Release();
}

// A bank cut short under its stream leaves the stream past the end; a write there fills the
// bytes it skips with zeros, as a file does, not with what the block held before.
TEST(BankStream, AWriteBeyondAShrunkBankZeroesTheGap) {
    // Shrinking to 2 keeps two old bytes; shrinking to 0 keeps none.
    for (int shrunk : {2, 0}) {
        Bank* bank = Bank::Create(8);
        for (int n = 0; n < 8; ++n) bank->PokeByte(n, 0xAA);
        BankStream* stream = BankStream::Create(bank, false);
        stream->Seek(8);
        bank->Resize(shrunk);
        stream->WriteUChar(1);
        stream->Release();
        // For shrunk 2 this gives AA AA, then six zeros at 2 to 7, then 1 at index 8, size 9.
        Bytes expected(9, 0);
        std::fill(expected.begin(), expected.begin() + shrunk, 0xAA);
        expected[8] = 1;
        ASSERT_EQ(bank->GetSize(), 9) << shrunk;
        EXPECT_EQ(Bytes(bank->GetData(), bank->GetData() + 9), expected) << shrunk;
        bank->Release();
    }
}

// The bytes written may be the bank's own, which the growth of the bank moves elsewhere.
TEST(BankStream, WritingABankIntoItsOwnStreamKeepsItsBytes) {
    const std::string text = "bytes of the bank itself";
    const int length = static_cast<int>(text.size());
    Bank* bank = Bank::Create(length);
    bank->Poke(0, text.data(), length);
    BankStream* stream = BankStream::Create(bank, false);
    stream->Seek(length);
    // Writes the bank into its own stream: as the expected bytes show, its length as an int (24
    // here) followed by its bytes.
    bank->Write(stream);
    // The source points into the bank that this write grows, so the four bytes "tes " must survive
    // the bank's storage moving.
    stream->Write(bank->GetData() + 2, 4);
    stream->Release();
    std::string expected = text + std::string("\x18\0\0\0", 4) + text + "tes ";
    ASSERT_EQ(bank->GetSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bank->GetData()), expected.size()),
              expected);
    bank->Release();
}

}  // namespace
