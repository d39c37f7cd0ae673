/*
 * A growable byte block with bounds-checked typed peeks and pokes, stream and file round trips,
 * and zlib packing. size is the number of bytes in use and capacity the number allocated. Resize
 * grows capacity by half again, and every accessor checks against size through Check. Compress
 * writes a 4-byte little-endian length ahead of the zlib stream, and Uncompress reads that length
 * back to size its result and to refuse damaged headers.
 */
#include "core/Bank.h"

#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/System.h"

#include <zlib.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Peeks, pokes and stream writes copy ints and floats as raw memory, so fixing little-endian gives
// them the same byte order as the explicit shifts in Compress and Uncompress.
static_assert(std::endian::native == std::endian::little);

// Deflate never packs better than about 1032:1; a header claiming more is damaged.
constexpr long long MaxInflateRatio = 1032;

}  // namespace

// A size of 0 leaves data null; the functions below test size or count before they touch data.
Bank* Bank::Create(int size) {
    if (size < 0) Debug::Error("Illegal bank size.");
    unsigned char* block = nullptr;
    if (size > 0) {
        block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        if (!block) Debug::Error("Memory allocation error.");
    }
    auto* bank = new Bank;
    bank->size = size;
    bank->capacity = size;
    bank->data = block;
    return bank;
}

// If Create or Read throws, both the bank and the stream are released before the exception goes
// on, so neither leaks.
Bank* Bank::Load(const std::string& path) {
    Stream* stream = FileSystem::ReadFile(path);
    if (!stream) return nullptr;
    Bank* bank = nullptr;
    try {
        bank = Create(stream->GetSize());
        if (bank->size > 0) stream->Read(bank->data, bank->size);
    } catch (...) {
        if (bank) bank->Release();
        stream->Release();
        throw;
    }
    stream->Release();
    return bank;
}

Bank::~Bank() {
    std::free(data);
    data = nullptr;
    size = 0;
}

std::string Bank::GetClassName() { return "Bank"; }

void Bank::Write(Stream* stream) {
    // Taken first: a stream over this bank grows it with the header.
    const int n = size;
    stream->WriteInt(n);
    if (n != 0) stream->Write(data, n);
}

void Bank::Read(Stream* stream) {
    int n = stream->ReadInt();
    // The count comes from the file: refuse it before it sizes the block.
    if (n < 0 || n > stream->GetSize() - stream->GetPos()) Debug::Error("Stream read error.");
    Resize(n);
    if (n != 0) stream->Read(data, n);
}

void Bank::Clear() {
    if (size > 0) std::memset(data, 0, static_cast<size_t>(size));
}

int Bank::GetSize() { return size; }

bool Bank::Resize(int newsize) {
    if (newsize < 0) Debug::Error("Illegal bank size.");
    if (newsize == 0) {
        std::free(data);
        data = nullptr;
        size = 0;
        capacity = 0;
        return true;
    }
    // Growing one element at a time is common (vertices, indices): the block grows by half again
    // so that a run of small resizes costs linear time.
    if (newsize > capacity) {
        // From a capacity of 100, a request for 101 allocates 150. A request for 200 allocates
        // exactly 200, as does any growth whose half-again step would pass INT_MAX.
        long long grown = static_cast<long long>(capacity) + capacity / 2;
        int room = grown > newsize && grown <= INT_MAX ? static_cast<int>(grown) : newsize;
        void* block = std::realloc(data, static_cast<size_t>(room));
        if (!block) Debug::Error("Bank resize error.");
        data = static_cast<unsigned char*>(block);
        capacity = room;
    }
    // A smaller size keeps the allocation, so shrinking and then regrowing within capacity
    // reallocates nothing.
    size = newsize;
    return true;
}

void Bank::Check(int pos, long long width) {
    // 64-bit sums: a large offset or count cannot wrap past the test.
    if (pos < 0 || width < 0 || pos + width > size) Debug::Error("Illegal bank offset.");
}

void Bank::PokeByte(int pos, unsigned char value) { Poke(pos, &value, 1); }
void Bank::PokeShort(int pos, short value) { Poke(pos, &value, 2); }
void Bank::PokeInt(int pos, int value) { Poke(pos, &value, 4); }
void Bank::PokeFloat(int pos, float value) { Poke(pos, &value, 4); }

// The terminating zero is written too, so the text occupies its length plus one bytes.
void Bank::PokeString(int pos, const std::string& text) {
    Check(pos, static_cast<long long>(text.size()) + 1);
    std::memcpy(data + pos, text.c_str(), text.size() + 1);
}

void Bank::AddInt(int value) {
    int pos = size;
    Resize(pos + 4);
    PokeInt(pos, value);
}

void Bank::AddFloat(float value) {
    int pos = size;
    Resize(pos + 4);
    PokeFloat(pos, value);
}

void Bank::AddString(const std::string& text) {
    int pos = size;
    // The sum is taken in 64 bits, so a string near INT_MAX fails here instead of wrapping the new
    // size.
    if (static_cast<long long>(text.size()) + 1 > INT_MAX - pos) Debug::Error("Illegal bank size.");
    Resize(pos + static_cast<int>(text.size()) + 1);
    PokeString(pos, text);
}

unsigned char Bank::PeekByte(int pos) {
    Check(pos, 1);
    return data[pos];
}

short Bank::PeekShort(int pos) {
    Check(pos, 2);
    short value;
    std::memcpy(&value, data + pos, 2);
    return value;
}

int Bank::PeekInt(int pos) {
    Check(pos, 4);
    int value;
    std::memcpy(&value, data + pos, 4);
    return value;
}

float Bank::PeekFloat(int pos) {
    Check(pos, 4);
    float value;
    std::memcpy(&value, data + pos, 4);
    return value;
}

std::string Bank::PeekString(int pos) {
    std::string text;
    // PeekByte reports a negative offset; the end of the bank ends the text.
    for (int at = pos; at < size || at < 0; ++at) {
        unsigned char c = PeekByte(at);
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

Bank* Bank::Compress() {
    int n = size;
    // compressBound gives zlib's worst-case size. On return, compress2 sets room to the bytes
    // actually written, and the Resize below uses that value.
    uLongf room = compressBound(static_cast<uLong>(n));
    if (room > static_cast<uLongf>(INT_MAX - 4)) Debug::Error("Illegal bank size.");
    Bank* packed = Create(4 + static_cast<int>(room));
    for (int i = 0; i < 4; ++i) {
        packed->PokeByte(i, static_cast<unsigned char>(static_cast<unsigned int>(n) >> (8 * i)));
    }
    // zlib is handed a valid one-byte source for an empty bank, whose data is null.
    static unsigned char none = 0;
    int result = compress2(packed->data + 4, &room, n > 0 ? data : &none, static_cast<uLong>(n),
                           Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) {
        packed->Release();
        Debug::Error("Memory allocation error.");
    }
    // Trimmed to the end of the zlib stream: the spare room would carry stale heap bytes.
    packed->Resize(4 + static_cast<int>(room));
    return packed;
}

Bank* Bank::Uncompress() {
    unsigned int n = 0;
    // Reassembles the length written by Compress, low byte first. PeekByte rejects a bank shorter
    // than 4 bytes.
    for (int i = 0; i < 4; ++i) n |= static_cast<unsigned int>(PeekByte(i)) << (8 * i);
    long long packedsize = size - 4;
    // With 10 packed bytes after the header, a claimed length above 10*1032+64 = 10384 is refused
    // before anything is allocated. The +64 lets very small streams through.
    if (n > static_cast<unsigned int>(INT_MAX) || n > packedsize * MaxInflateRatio + 64) {
        System::Print("Error: Failed to uncompress bank.");
        return nullptr;
    }
    Bank* unpacked = Create(static_cast<int>(n));
    unsigned char spare = 0;
    uLongf length = n;
    int result = uncompress(n > 0 ? unpacked->data : &spare, &length, data + 4,
                            static_cast<uLong>(packedsize));
    // A stream that inflates to fewer bytes than the header claims is refused too, so a returned
    // bank has all n bytes written.
    if (result != Z_OK || length != n) {
        unpacked->Release();
        System::Print("Error: Failed to uncompress bank.");
        return nullptr;
    }
    return unpacked;
}

Bank* Bank::Copy() {
    Bank* copy = Create(size);
    CopyTo(0, copy, 0, size);
    return copy;
}

// memmove is used, so a copy between overlapping ranges of one bank is correct.
void Bank::CopyTo(int pos, Bank* destination, int destinationpos, int count) {
    if (!destination) Debug::Error("Illegal bank offset.");
    Check(pos, count);
    destination->Check(destinationpos, count);
    if (count > 0) std::memmove(destination->data + destinationpos, data + pos, static_cast<size_t>(count));
}

void Bank::Poke(int pos, const void* source, int count) {
    Check(pos, count);
    if (count > 0) std::memcpy(data + pos, source, static_cast<size_t>(count));
}

}  // namespace engine
