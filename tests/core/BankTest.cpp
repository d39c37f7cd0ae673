/*
 * Tests Bank, a resizable byte block with little-endian peeks and pokes, appends, copies between
 * and within banks, a count-prefixed serialised form over BankStream, and zlib packing behind a
 * four-byte size header. Offsets and sizes that fall outside raise engine errors and leave the
 * bank unchanged. Damaged packed data instead makes Uncompress print one error and return null. Of
 * and Holding convert between banks and byte vectors, so results are compared byte for byte. The
 * last random test runs thousands of mixed operations against plain vectors standing for each
 * bank's bytes.
 */
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"

#include "TestSupport.h"

#include <zlib.h>

#include <climits>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

using namespace engine;
using Bytes = std::vector<unsigned char>;

namespace {

// With a zero size the range is empty, so a null data pointer from an empty bank is never read.
Bytes Of(Bank* bank) { return Bytes(bank->GetData(), bank->GetData() + bank->GetSize()); }

// Skips the poke for empty input, since a zero-size bank may have no data pointer to write to.
Bank* Holding(const Bytes& bytes) {
    Bank* bank = Bank::Create(static_cast<int>(bytes.size()));
    if (!bytes.empty()) bank->Poke(0, bytes.data(), static_cast<int>(bytes.size()));
    return bank;
}

TEST(Bank, PeeksAndPokesAreLittleEndian) {
    Bank* bank = Bank::Create(8);
    bank->Clear();
    // 1 as an int becomes 01 00 00 00, and -2 as a short becomes FE FF: the low byte comes first.
    bank->PokeInt(0, 1);
    bank->PokeShort(4, -2);
    bank->PokeByte(6, 0xAB);
    EXPECT_EQ(Of(bank), (Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xAB, 0}));
    EXPECT_EQ(bank->PeekInt(0), 1);
    EXPECT_EQ(bank->PeekShort(4), -2);
    EXPECT_EQ(bank->PeekByte(6), 0xAB);
    // 1.0f has the bits 0x3F800000, stored low byte first as 00 00 80 3F over bytes 4 to 7.
    bank->PokeFloat(4, 1.0f);
    EXPECT_EQ(Of(bank), (Bytes{1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(bank->PeekFloat(4), 1.0f);
    bank->Release();
}

// Offsets and counts are checked without overflow, negatives included.
TEST(Bank, OutsideAccessIsReported) {
    Bank* empty = Bank::Create(0);
    Bank* four = Bank::Create(4);
    Bank* five = Bank::Create(5);
    char buffer[8] = {};
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_ENGINE_ERROR(empty->PeekByte(0), "Illegal bank offset.");
    // An int at offset 1 needs bytes 1 to 4, one byte past the end of four.
    EXPECT_ENGINE_ERROR(four->PokeInt(1, 1), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(four->PeekShort(-1), "Illegal bank offset.");
    // INT_MAX plus the width overflows an int, and the check must still refuse it.
    EXPECT_ENGINE_ERROR(four->PeekFloat(INT_MAX), "Illegal bank offset.");
    // "abc" needs four bytes with its terminator, 1 to 4, which is one past the end.
    EXPECT_ENGINE_ERROR(four->PokeString(1, "abc"), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(four->Poke(2, buffer, INT_MAX), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(four->Poke(0, buffer, -1), "Illegal bank offset.");
    // Four bytes from offset 2 of five need bytes 2 to 5 there and 1 to 4 in four; both run past
    // an end.
    EXPECT_ENGINE_ERROR(five->CopyTo(2, four, 1, 4), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(five->CopyTo(1, four, 0, -2), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(five->CopyTo(INT_MAX, four, 0, 2), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(four->PeekString(-1), "Illegal bank offset.");
    EXPECT_ENGINE_ERROR(Bank::Create(-1), "Illegal bank size.");
    EXPECT_ENGINE_ERROR(four->Resize(-1), "Illegal bank size.");
    // The refused resize left the size at 4.
    EXPECT_EQ(four->GetSize(), 4);
    empty->Release();
    four->Release();
    five->Release();
}

TEST(Bank, Strings) {
    Bank* bank = Bank::Create(4);
    bank->PokeString(0, "abc");
    EXPECT_EQ(Of(bank), (Bytes{0x61, 0x62, 0x63, 0}));
    // PeekString stops at the first zero byte; at offset 4, the end of the bank, it gives an empty
    // string.
    EXPECT_EQ(bank->PeekString(1), "bc");
    EXPECT_EQ(bank->PeekString(4), "");
    bank->PokeByte(3, 'd');
    // With the terminator overwritten, the read stops at the bank's end instead.
    EXPECT_EQ(bank->PeekString(0), "abcd");
    bank->Release();

    Bank* grown = Bank::Create(0);
    // AddString appends the terminator as well, so three characters grow an empty bank to four
    // bytes.
    grown->AddString("abc");
    EXPECT_EQ(Of(grown), (Bytes{0x61, 0x62, 0x63, 0}));
    grown->Release();
}

TEST(Bank, AddAndResize) {
    Bank* bank = Holding({1, 2, 3, 4, 5});
    // AddInt appends four bytes, taking 5 to 9; AddFloat adds four more, giving 13 with the float
    // at offset 9.
    bank->AddInt(7);
    EXPECT_EQ(Of(bank), (Bytes{1, 2, 3, 4, 5, 7, 0, 0, 0}));
    bank->AddFloat(1.0f);
    EXPECT_EQ(bank->GetSize(), 13);
    EXPECT_EQ(bank->PeekFloat(9), 1.0f);
    // Resize(0) drops the block, and the data pointer stays null until the bank grows again.
    bank->Resize(0);
    EXPECT_EQ(bank->GetData(), nullptr);
    bank->Resize(8);
    EXPECT_NE(bank->GetData(), nullptr);
    EXPECT_EQ(bank->GetSize(), 8);
    bank->Release();
}

TEST(Bank, CopyToAndCopy) {
    Bank* source = Holding({10, 11, 12, 13, 14});
    Bank* destination = Holding({0, 0, 0, 0});
    // Three bytes from offset 2 of source land at offset 1 of destination.
    source->CopyTo(2, destination, 1, 3);
    EXPECT_EQ(Of(destination), (Bytes{0, 12, 13, 14}));
    Bank* copy = source->Copy();
    EXPECT_EQ(Of(copy), Of(source));
    EXPECT_NE(copy->GetData(), source->GetData());
    // An overlapping copy within one bank acts as if through a buffer. The old bytes 0 to 3 (10 11
    // 12 13) land at 1 to 4, giving 10 10 11 12 13.
    source->CopyTo(0, source, 1, 4);
    EXPECT_EQ(Of(source), (Bytes{10, 10, 11, 12, 13}));
    source->Release();
    destination->Release();
    copy->Release();
}

TEST(Bank, SerialisedForm) {
    Bank* bank = Holding({0x41, 0x42});
    Bank* target = Bank::Create(0);
    BankStream* stream = BankStream::Create(target, false);
    bank->Write(stream);
    // The form is the little-endian int count followed by the bytes themselves.
    EXPECT_EQ(Of(target), (Bytes{2, 0, 0, 0, 0x41, 0x42}));
    Bank* other = Holding({9, 9, 9, 9, 9});
    stream->Seek(0);
    other->Read(stream);
    // Read replaces both content and size, so other shrinks from five bytes to two.
    EXPECT_EQ(Of(other), (Bytes{0x41, 0x42}));
    stream->Release();

    Bank* empty = Bank::Create(0);
    // This bank is not released on its own later, unlike target, whose stream was made with false.
    BankStream* out = BankStream::Create(Bank::Create(0), true);
    empty->Write(out);
    EXPECT_EQ(Of(out->GetBank()), (Bytes{0, 0, 0, 0}));
    out->Release();
    for (Bank* b : {bank, target, other, empty}) b->Release();
}

// A count read from outside is checked before it sizes the block.
TEST(Bank, SerialisedCountBeyondTheStreamIsRefused) {
    // The count bytes read as 0x7FFFFFF0, far more than the two bytes after them. Read refuses it,
    // and the bank keeps its single byte.
    Bank* source = Holding({0xF0, 0xFF, 0xFF, 0x7F, 1, 2});
    BankStream* stream = BankStream::Create(source, true);
    Bank* bank = Holding({1});
    EXPECT_ENGINE_ERROR(bank->Read(stream), "Stream read error.");
    EXPECT_EQ(bank->GetSize(), 1);
    stream->Seek(0);
    // A negative count is refused as well.
    source->PokeInt(0, -5);
    EXPECT_ENGINE_ERROR(bank->Read(stream), "Stream read error.");
    // More than is left after the count, though not more than the whole stream.
    stream->Seek(0);
    // 4 is below the stream's six bytes but above the two left after the count.
    source->PokeInt(0, 4);
    EXPECT_ENGINE_ERROR(bank->Read(stream), "Stream read error.");
    EXPECT_EQ(bank->GetSize(), 1);
    bank->Release();
    stream->Release();
}

TEST(Bank, CompressRoundTrip) {
    // Patterned, random (which packs to more than it holds) and all zeros (which packs as far
    // as zlib goes: the unpacker's bound on the ratio must still let it through).
    std::mt19937 rng(7);
    const struct {
        int size;
        std::function<unsigned char(int)> byte;
    } cases[] = {
        {0, [](int) { return 0; }},
        {1, [](int) { return 5; }},
        {1000, [](int i) { return static_cast<unsigned char>(i * 7 % 13); }},
        {100000, [](int i) { return static_cast<unsigned char>(i * 7 % 13); }},
        {100000, [&rng](int) { return static_cast<unsigned char>(rng()); }},
        {32 << 20, [](int) { return 0; }},
    };
    // Each case is packed and unpacked, and must give back exactly its bytes.
    for (const auto& [size, byte] : cases) {
        Bank* bank = Bank::Create(size);
        for (int i = 0; i < size; ++i) bank->GetData()[i] = byte(i);
        Bank* packed = bank->Compress();
        Bank* unpacked = packed->Uncompress();
        ASSERT_NE(unpacked, nullptr) << size;
        EXPECT_EQ(Of(unpacked), Of(bank)) << size;
        // The packed bank ends with the zlib stream: no stale heap bytes ride along.
        uLongf length = static_cast<uLongf>(size);
        // One spare byte, so a zero-size case still has a buffer.
        std::vector<unsigned char> out(size + 1);
        EXPECT_EQ(uncompress(out.data(), &length, packed->GetData() + 4, static_cast<uLong>(packed->GetSize() - 4)), Z_OK);
        // The packed size stays within the header, plus the input, plus a tenth, plus 32 bytes;
        // for the 100000 random bytes that is at most 110036.
        EXPECT_LE(packed->GetSize(), 4 + size + size / 10 + 32);
        for (Bank* b : {bank, packed, unpacked}) b->Release();
    }
}

TEST(Bank, PackedHeaderIsTheSize) {
    Bank* bank = Bank::Create(1000);
    bank->Clear();
    Bank* packed = bank->Compress();
    // 1000 is 0x3E8, stored low byte first as E8 03 00 00.
    EXPECT_EQ(Bytes(packed->GetData(), packed->GetData() + 4), (Bytes{0xE8, 0x03, 0x00, 0x00}));
    bank->Release();
    packed->Release();
}

TEST(Bank, DamagedPackedBankIsRefused) {
    Bank* bank = Bank::Create(1000);
    bank->Clear();
    Bank* packed = bank->Compress();
    Bank* tooshort = Holding({1, 0, 0});
    // Three bytes cannot hold the four-byte size header, so this fails as an offset error instead
    // of a null return.
    EXPECT_ENGINE_ERROR(tooshort->Uncompress(), "Illegal bank offset.");

    struct Case {
        const char* what;
        std::function<void(Bank*)> damage;
    } cases[] = {
        {"body flipped", [](Bank* b) { b->PokeByte(b->GetSize() / 2, b->PeekByte(b->GetSize() / 2) ^ 0x55); }},
        {"size too small", [](Bank* b) { b->PokeInt(0, 999); }},
        {"size too large", [](Bank* b) { b->PokeInt(0, 1001); }},
        {"size beyond any ratio", [](Bank* b) { b->PokeInt(0, 0x7FFFFFF0); }},
        {"size negative as an int", [](Bank* b) { b->PokeInt(0, -1); }},
        {"stream cut", [](Bank* b) { b->Resize(b->GetSize() - 3); }},
    };
    // Each case damages a fresh copy of one good packed bank. Every kind of damage must give null
    // and exactly one error line.
    for (auto& c : cases) {
        Bank* damaged = packed->Copy();
        c.damage(damaged);
        test::PrintCapture capture;
        EXPECT_EQ(damaged->Uncompress(), nullptr) << c.what;
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Error: Failed to uncompress bank."}) << c.what;
        damaged->Release();
    }
    for (Bank* b : {bank, packed, tooshort}) b->Release();
}

TEST(Bank, LoadReadsAWholeFile) {
    test::TempDir folder;
    // The text holds a zero byte, so its length is given as 5 to keep all five bytes.
    std::ofstream(folder.File("data.bin"), std::ios::binary) << std::string("ab\0cd", 5);
    Bank* bank = Bank::Load(folder.File("data.bin"));
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Of(bank), (Bytes{'a', 'b', 0, 'c', 'd'}));
    bank->Release();
    test::PrintCapture capture;
    EXPECT_EQ(Bank::Load(folder.File("missing.bin")), nullptr);
    // A missing file gives null without printing anything.
    EXPECT_TRUE(capture.Lines().empty());
}

// Resizes, pokes, peeks, appends and copies, in place and between banks, legal or not, against
// plain arrays: a refused access changes nothing, and after every step both banks hold exactly
// the array's bytes. Copies, packing and the serialised form give the same bytes back.
TEST(Bank, RandomAccessFollowsAPlainArray) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto below = [&](int n) {
            return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n));
        };
        Bank* bank = Bank::Create(0);
        Bank* other = Holding(Bytes(16, 0));
        Bytes model, othermodel(16, 0);
        for (int step = 0; step < 2000; ++step) {
            const std::string where =
                "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            const int size = static_cast<int>(model.size());
            // pos runs from -3 to size + 2, reaching just past both ends of the bank.
            const int pos = below(size + 6) - 3;
            const uint32_t bits = static_cast<uint32_t>(rng());
            // The sum is taken in long long, so the model's own check cannot overflow.
            auto legal = [&](long long at, long long width) {
                return at >= 0 && width >= 0 && at + width <= size;
            };
            // A poke of width bytes: stored when legal, refused otherwise.
            auto poke = [&](int width, const std::function<void()>& call, const void* bytes) {
                if (!legal(pos, width)) {
                    EXPECT_ENGINE_ERROR(call(), "Illegal bank offset.") << where;
                } else {
                    call();
                    // A legal zero-width poke changes nothing, so the memcpy is skipped.
                    if (width > 0)
                        std::memcpy(model.data() + pos, bytes, static_cast<size_t>(width));
                }
            };
            float real;
            std::memcpy(&real, &bits, 4);
            std::string text(static_cast<size_t>(below(6)), 'x');
            // Text bytes run from 1 to 255 and are never zero, so the string's length marks
            // exactly where its terminator goes.
            for (char& c : text) c = static_cast<char>(1 + below(255));
            switch (below(13)) {
                case 0: {
                    // Added bytes have no value until written.
                    const int resized = below(40);
                    bank->Resize(resized);
                    model.resize(static_cast<size_t>(resized), 0);
                    // The new tail is zeroed in the bank, matching the zeros that resize puts into
                    // the model.
                    for (int at = size; at < resized; ++at) bank->PokeByte(at, 0);
                    break;
                }
                case 1:
                    poke(
                        1, [&] { bank->PokeByte(pos, static_cast<unsigned char>(bits)); }, &bits);
                    break;
                case 2:
                    poke(
                        2, [&] { bank->PokeShort(pos, static_cast<short>(bits)); }, &bits);
                    break;
                case 3:
                    poke(
                        4, [&] { bank->PokeInt(pos, static_cast<int>(bits)); }, &bits);
                    break;
                case 4:
                    poke(
                        4, [&] { bank->PokeFloat(pos, real); }, &bits);
                    break;
                case 5:
                    // A string poke also writes the terminator, hence one byte more than the
                    // text's length.
                    poke(
                        static_cast<int>(text.size()) + 1, [&] { bank->PokeString(pos, text); },
                        text.c_str());
                    break;
                case 6: {
                    // count runs from -1 to 7, so a negative count is tried as well.
                    const int count = below(9) - 1;
                    const unsigned char block[8] = {1, 2, 3, 4,
                                                    5, 6, 7, static_cast<unsigned char>(bits)};
                    poke(
                        count, [&] { bank->Poke(pos, block, count); }, block);
                    break;
                }
                case 7: {
                    const int kind = below(3);
                    if (kind == 0) bank->AddInt(static_cast<int>(bits));
                    if (kind == 1) bank->AddFloat(real);
                    if (kind == 2) bank->AddString(text);
                    // The model appends the same bytes the bank received: four bytes of bits,
                    // which the float shares through memcpy, or the text with its terminator.
                    const auto* added = kind == 2
                                            ? reinterpret_cast<const unsigned char*>(text.c_str())
                                            : reinterpret_cast<const unsigned char*>(&bits);
                    model.insert(model.end(), added, added + (kind == 2 ? text.size() + 1 : 4));
                    break;
                }
                case 8: {
                    // Every width is peeked at the same spot and compared with the model's int
                    // read from those four bytes.
                    if (legal(pos, 4)) {
                        int held;
                        std::memcpy(&held, model.data() + pos, 4);
                        ASSERT_EQ(bank->PeekInt(pos), held) << where;
                        ASSERT_EQ(bank->PeekShort(pos), static_cast<short>(held)) << where;
                        ASSERT_EQ(bank->PeekByte(pos), static_cast<unsigned char>(held)) << where;
                        const float peeked = bank->PeekFloat(pos);
                        // The float is compared by its bits, so random bit patterns that are not
                        // numbers still match.
                        ASSERT_EQ(std::memcmp(&peeked, &held, 4), 0) << where;
                    } else {
                        EXPECT_ENGINE_ERROR(bank->PeekInt(pos), "Illegal bank offset.") << where;
                        EXPECT_ENGINE_ERROR(bank->PeekFloat(pos), "Illegal bank offset.") << where;
                    }
                    break;
                }
                case 9: {
                    if (pos < 0) {
                        EXPECT_ENGINE_ERROR(bank->PeekString(pos), "Illegal bank offset.") << where;
                        break;
                    }
                    std::string expected;
                    // The expected string ends at a zero byte or at the bank's end, the same way
                    // PeekString does.
                    for (int at = pos; at < size && model[static_cast<size_t>(at)] != 0; ++at) {
                        expected += static_cast<char>(model[static_cast<size_t>(at)]);
                    }
                    ASSERT_EQ(bank->PeekString(pos), expected) << where;
                    break;
                }
                case 10: {
                    // Into the other bank, or within this one where the ranges may overlap.
                    const int count = below(10) - 1, to = below(20) - 2;
                    const bool self = below(2) == 0;
                    Bytes& target = self ? model : othermodel;
                    Bank* destination = self ? bank : other;
                    if (legal(pos, count) && to >= 0 &&
                        to + count <= static_cast<int>(target.size())) {
                        bank->CopyTo(pos, destination, to, count);
                        // The bytes are copied out first, so an overlapping copy within the model
                        // matches the bank.
                        const Bytes moved(model.begin() + pos, model.begin() + pos + count);
                        std::copy(moved.begin(), moved.end(), target.begin() + to);
                    } else {
                        EXPECT_ENGINE_ERROR(bank->CopyTo(pos, destination, to, count),
                                            "Illegal bank offset.")
                            << where;
                    }
                    break;
                }
                case 11: {
                    Bank* copy = bank->Copy();
                    Bank* packed = bank->Compress();
                    Bank* unpacked = packed->Uncompress();
                    ASSERT_NE(unpacked, nullptr) << where;
                    EXPECT_EQ(Of(copy), model) << where;
                    EXPECT_EQ(Of(unpacked), model) << where;
                    copy->Release();
                    packed->Release();
                    unpacked->Release();
                    break;
                }
                // Reads back into a bank of random size, so its old content must be fully
                // replaced. The stream must be at its end after the read.
                default: {
                    BankStream* stream = BankStream::Create(Bank::Create(0), true);
                    bank->Write(stream);
                    stream->Seek(0);
                    Bank* back = Bank::Create(below(9));
                    back->Read(stream);
                    EXPECT_EQ(Of(back), model) << where;
                    EXPECT_TRUE(stream->Eof()) << where;
                    back->Release();
                    stream->Release();
                    break;
                }
            }
            // Both banks must match their models after every step, including steps that were
            // refused.
            ASSERT_EQ(bank->GetSize(), static_cast<int>(model.size())) << where;
            ASSERT_EQ(Of(bank), model) << where;
            ASSERT_EQ(Of(other), othermodel) << where;
        }
        bank->Release();
        other->Release();
    }
}

TEST(Bank, ClassName) {
    Bank* bank = Bank::Create(0);
    EXPECT_EQ(bank->GetClassName(), "Bank");
    bank->Release();
}

}  // namespace
