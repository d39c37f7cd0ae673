#pragma once

// What the two package targets share: seed archives written with minizip as a user's tool
// would, and the mount-and-read of one input.
#include "FuzzSupport.h"

#include "core/BankStream.h"
#include "core/Package.h"
#include "core/PackageFile.h"

#include <minizip/zip.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace engine::fuzz {

struct ZipEntry {
    std::string name;
    std::string contents;
    bool deflate = true;
};

// The archive's bytes; entries are encrypted with the password when one is given.
inline Bytes ZipArchive(const std::vector<ZipEntry>& entries, const char* password = nullptr) {
    const std::string path = TempFolder() + "/seed.zip";
    std::remove(path.c_str());
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(entry.contents.data()),
                                        static_cast<uInt>(entry.contents.size()));
        zipOpenNewFileInZip3(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                             entry.deflate ? Z_DEFLATED : 0, entry.deflate ? Z_DEFAULT_COMPRESSION : 0, 0,
                             -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, password, crc);
        zipWriteInFileInZip(zip, entry.contents.data(), static_cast<unsigned>(entry.contents.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    Bytes bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

// A few archives of the shapes packages take: folders, both methods, empty and larger entries.
inline void AddZipSeeds(Seeds& seeds, const char* password) {
    const std::string text(300, 'k');
    seeds.Add("one.zip", ZipArchive({{"inside.txt", "hello"}}, password));
    seeds.Add("stored.zip", ZipArchive({{"stored.txt", text, false}, {"empty.txt", "", false}}, password));
    seeds.Add("folders.zip",
              ZipArchive({{"Materials/STONE.MAT", "shader=Shaders/solid.shader\r\n"},
                          {"Materials/sub/deep.txt", text},
                          {"a.txt", "lower"}},
                         password));
}

// Mounts the input as a package with the password, reads every entry whole and unmounts it.
inline void ReadPackage(const uint8_t* data, size_t size, const std::string& password) {
    Package* package = Package::Load(WriteInput(data, size, "input.zip"), password);
    if (!package) return;
    for (auto& [name, entry] : package->entries) {
        if (entry->type != PackageFile::TypeFile) continue;
        if (BankStream* stream = entry->Read()) stream->Release();
    }
    delete package;
}

}  // namespace engine::fuzz
