#include "core/FileSystem.h"
#include "core/BankStream.h"
#include "core/Package.h"
#include "core/PackageFactory.h"
#include "core/PackageFile.h"
#include "core/Stream.h"

#include <benchmark/benchmark.h>
#include <unzip.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// One large package, written once with minizip: many deflated entries of a few kilobytes.
struct LargePackage {
    LargePackage() {
        std::string pattern = (std::filesystem::temp_directory_path() / "enginebench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        path = folder + "/large.zip";
        zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
        unsigned seed = 1;
        for (int i = 0; i < Entries; ++i) {
            std::string name = "Data/Entry" + std::to_string(i) + ".bin";
            std::string content;
            int size = 2048 + i % 7 * 2048;
            for (int k = 0; k < size; ++k) {
                seed = seed * 1103515245u + 12345u;
                content += static_cast<char>('a' + (seed >> 16) % 16);
            }
            zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
            zipCloseFileInZip(zip);
            names.push_back(folder + "/large/" + name);
        }
        zipClose(zip, nullptr);
        package = engine::Package::Load(path);
    }
    ~LargePackage() {
        delete package;
        std::filesystem::remove_all(folder);
    }

    static constexpr int Entries = 2000;
    std::string folder, path;
    std::vector<std::string> names;
    engine::Package* package = nullptr;
};

LargePackage& Large() {
    static LargePackage large;
    return large;
}

// Every entry through the engine's file system: path resolution, the disk asked first, then
// the package's own unpacking into a bank stream.
void BM_ReadEveryEntry_FileSystem(benchmark::State& state) {
    LargePackage& large = Large();
    long long bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : large.names) {
            engine::Stream* stream = engine::FileSystem::ReadFile(name);
            bytes += stream->GetSize();
            stream->Release();
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadEveryEntry_FileSystem)->Unit(benchmark::kMillisecond);

// The package alone, without the disk lookup that lets loose files win.
void BM_ReadEveryEntry_PackageFile(benchmark::State& state) {
    LargePackage& large = Large();
    std::vector<engine::PackageFile*> files;
    for (const std::string& name : large.names) files.push_back(engine::PackageFactory::FindFile(name));
    long long bytes = 0;
    for (auto _ : state) {
        for (engine::PackageFile* file : files) {
            engine::Stream* stream = file->Read();
            bytes += stream->GetSize();
            stream->Release();
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadEveryEntry_PackageFile)->Unit(benchmark::kMillisecond);

// The same entries with minizip directly: walk the directory, unpack each into a new block.
void BM_ReadEveryEntry_Minizip(benchmark::State& state) {
    LargePackage& large = Large();
    unzFile zip = unzOpen(large.path.c_str());
    long long bytes = 0;
    for (auto _ : state) {
        for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
            unz_file_info info;
            unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            unzOpenCurrentFile(zip);
            // A block of its own for each entry, as a caller keeps it.
            auto buffer = std::make_unique<char[]>(info.uncompressed_size);
            bytes += unzReadCurrentFile(zip, buffer.get(), static_cast<unsigned>(info.uncompressed_size));
            unzCloseCurrentFile(zip);
        }
    }
    unzClose(zip);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadEveryEntry_Minizip)->Unit(benchmark::kMillisecond);

}  // namespace
