#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Bank;
class BankStream;
class Package;

// One entry of a mounted package: an archive entry (type 1) or the package's root (type 2).
class PackageFile {
public:
    static constexpr int TypeFile = 1;
    static constexpr int TypeRoot = 2;

    // Leaves the mount map when its key still maps to this entry.
    virtual ~PackageFile();

    // A new stream over the whole entry, owning its bytes, or NULL. Each read unpacks the entry
    // anew, or copies the bytes held in memory; damaged bytes are never handed out as good.
    BankStream* Read();

    // The CRC-32 of zip and zlib, computed here by table.
    static std::uint32_t Crc32(const unsigned char* bytes, size_t count);

    Package* owner = nullptr;
    int type = 0;
    // As stored in the archive, case and separators kept; empty for the root.
    std::string name;
    // The bytes held in memory while a changed package is written back; owned.
    Bank* contents = nullptr;
    // The lower-cased key of the mount map.
    std::string fullpath;
    std::vector<PackageFile*> children;
    // Where the archive's directory describes the entry, so that a read goes straight to it.
    std::uint64_t directoryoffset = 0;
    std::uint64_t directoryindex = 0;

private:
    Bank* Unpack();
    Bank* Fail(const std::string& why);
};

}  // namespace engine
