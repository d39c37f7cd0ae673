#include "core/PackageFile.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/Package.h"
#include "core/PackageFactory.h"
#include "core/System.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

namespace engine {

namespace {

// The CRC-32 of zip and zlib, by a table of the reflected polynomial 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

// The traditional zip encryption: three keys stirred by every plain byte.
class ZipCipher {
public:
    explicit ZipCipher(const std::string& password) {
        for (char c : password) Update(static_cast<unsigned char>(c));
    }
    void Decrypt(unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::uint32_t t = (keys[2] & 0xFFFF) | 2;
            bytes[i] ^= static_cast<unsigned char>((t * (t ^ 1)) >> 8);
            Update(bytes[i]);
        }
    }

private:
    void Update(unsigned char plain) {
        keys[0] = CrcTable[(keys[0] ^ plain) & 0xFF] ^ (keys[0] >> 8);
        keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
        keys[2] = CrcTable[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
    }
    std::uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

constexpr int CipherHeaderSize = 12;
// Deflate never packs better than about 1032:1.
constexpr long long MaxInflateRatio = 1032;

// A bank of exactly size bytes, or NULL when memory is short: the size comes from the archive,
// so running out is a failed read, not the end of the process.
Bank* TryCreateBank(int size) {
    Bank* bank = Bank::Create(0);
    if (size == 0) return bank;
    bank->data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!bank->data) {
        bank->Release();
        return nullptr;
    }
    bank->size = size;
    return bank;
}

bool Inflate(const unsigned char* packed, size_t packedsize, Bank* bank) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    unsigned char spare = 0;
    z.next_in = const_cast<unsigned char*>(packed);
    z.avail_in = static_cast<uInt>(packedsize);
    z.next_out = bank->GetSize() > 0 ? bank->GetData() : &spare;
    z.avail_out = static_cast<uInt>(bank->GetSize());
    int result = inflate(&z, Z_FINISH);
    bool good = result == Z_STREAM_END && z.total_out == static_cast<uLong>(bank->GetSize());
    inflateEnd(&z);
    return good;
}

// The sizes a ZIP64 extra field holds for those the directory marks with 0xFFFFFFFF, which this
// minizip leaves unread; false when a marked size is missing.
bool ReadZip64Sizes(const std::vector<unsigned char>& extra, long long& size,
                    long long& packedsize) {
    constexpr long long Marked = 0xFFFFFFFFll;
    auto value = [&](size_t at, int bytes) {
        unsigned long long v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | extra[at + static_cast<size_t>(i)];
        return v;
    };
    for (size_t at = 0; at + 4 <= extra.size();) {
        size_t length = value(at + 2, 2);
        if (at + 4 + length > extra.size()) break;
        if (value(at, 2) == 1) {
            size_t field = at + 4, end = field + length;
            for (long long* wanted : {&size, &packedsize}) {
                if (*wanted != Marked) continue;
                if (field + 8 > end) return false;
                unsigned long long read = value(field, 8);
                *wanted = read > static_cast<unsigned long long>(LLONG_MAX)
                              ? LLONG_MAX
                              : static_cast<long long>(read);
                field += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    return size != Marked && packedsize != Marked;
}

}  // namespace

std::uint32_t PackageFile::Crc32(const unsigned char* bytes, size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

PackageFile::~PackageFile() {
    if (!fullpath.empty()) PackageFactory::RemoveFile(fullpath, this);
    delete contents;
    contents = nullptr;
}

BankStream* PackageFile::Read() {
    // A copy: the reader may write to its stream and keep it after the entry is gone.
    if (contents) return BankStream::Create(contents->Copy(), true);
    Bank* bank = Unpack();
    return bank ? BankStream::Create(bank, true) : nullptr;
}

Bank* PackageFile::Fail(const std::string& why) {
    System::Print("Error: Failed to read \"" + name + "\" from package \"" + owner->path + "\": " + why + ".");
    return nullptr;
}

Bank* PackageFile::Unpack() {
    void* archive = owner ? owner->archive : nullptr;
    if (type != TypeFile || !archive) return nullptr;
    unz_file_pos position{static_cast<uLong>(directoryoffset), static_cast<uLong>(directoryindex)};
    unz_file_info info;
    if (unzGoToFilePos(archive, &position) != UNZ_OK ||
        unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return Fail("damaged directory");
    }
    bool encrypted = info.flag & 1;
    // Sizes come from the archive: refuse what it cannot hold before they size a block.
    long long packedsize = static_cast<long long>(info.compressed_size);
    long long size = static_cast<long long>(info.uncompressed_size);
    long long payload = packedsize - (encrypted ? CipherHeaderSize : 0);
    bool stored = info.compression_method == 0;
    bool zip64 = info.uncompressed_size == 0xFFFFFFFFu || info.compressed_size == 0xFFFFFFFFu;
    if (zip64) {
        std::vector<unsigned char> extra(65535);
        if (unzGetCurrentFileInfo(archive, &info, nullptr, 0, extra.data(), extra.size(), nullptr,
                                  0) != UNZ_OK) {
            return Fail("damaged directory");
        }
        extra.resize(std::min<size_t>(info.size_file_extra, extra.size()));
        if (!ReadZip64Sizes(extra, size, packedsize)) return Fail("impossible size");
        payload = packedsize - (encrypted ? CipherHeaderSize : 0);
    }
    // Asked first: the bound below holds for deflate only, and other methods pack far better.
    if (!stored && info.compression_method != Z_DEFLATED) return Fail("unknown compression");
    if (size > INT_MAX || packedsize > owner->archivesize || payload < 0 ||
        (stored && payload != size) || (!stored && size > payload * MaxInflateRatio + 64)) {
        return Fail("impossible size");
    }

    Bank* bank = TryCreateBank(static_cast<int>(size));
    if (!bank) return Fail("out of memory");

    if (!encrypted) {
        if (unzOpenCurrentFile(archive) != UNZ_OK) {
            bank->Release();
            return Fail("damaged entry");
        }
        int got = size > 0 ? unzReadCurrentFile(archive, bank->GetData(), static_cast<unsigned>(size)) : 0;
        // Closing checks the CRC once everything was read.
        int closed = unzCloseCurrentFile(archive);
        // The library checks no CRC when it could not read the sizes itself.
        if (closed == UNZ_OK && zip64 && got == size &&
            Crc32(bank->GetData(), static_cast<size_t>(size)) != info.crc) {
            closed = UNZ_CRCERROR;
        }
        if (got != size || closed != UNZ_OK) {
            bank->Release();
            return Fail(closed == UNZ_CRCERROR ? "bad CRC" : "damaged entry");
        }
        return bank;
    }

    // The library cannot decrypt: read the stored bytes raw, decrypt, then inflate ourselves.
    int method = 0, level = 0;
    std::vector<unsigned char> raw(static_cast<size_t>(packedsize));
    if (unzOpenCurrentFile2(archive, &method, &level, 1) != UNZ_OK) {
        bank->Release();
        return Fail("damaged entry");
    }
    int got = packedsize > 0 ? unzReadCurrentFile(archive, raw.data(), static_cast<unsigned>(packedsize)) : 0;
    unzCloseCurrentFile(archive);
    if (got != packedsize) {
        bank->Release();
        return Fail("damaged entry");
    }
    ZipCipher cipher(owner->password);
    cipher.Decrypt(raw.data(), raw.size());
    // The header's last byte repeats the CRC's top byte, or the time's when the sizes trail
    // the data.
    unsigned char check = info.flag & 8 ? static_cast<unsigned char>(info.dosDate >> 8)
                                        : static_cast<unsigned char>(info.crc >> 24);
    bool unpacked = raw[CipherHeaderSize - 1] == check;
    if (unpacked && stored) {
        if (size > 0) bank->Poke(0, raw.data() + CipherHeaderSize, static_cast<int>(size));
    } else if (unpacked) {
        unpacked = Inflate(raw.data() + CipherHeaderSize, static_cast<size_t>(payload), bank);
    }
    bool matches = unpacked && Crc32(bank->GetData(), static_cast<size_t>(bank->GetSize())) == info.crc;
    if (!matches) {
        bank->Release();
        // Before the password is verified a mismatch means a wrong password, which is no damage.
        return owner->verified ? Fail("bad CRC") : nullptr;
    }
    if (!owner->verified && size > Package::VerifySize) owner->verified = true;
    return bank;
}

}  // namespace engine
