#pragma once

#include <map>
#include <string>

namespace engine {

class PackageFile;

// A zip archive mounted as a read-only directory named after the file without its extension.
class Package {
public:
    // Mounts the archive; NULL, after a "Failed to load " line, when it cannot be opened.
    static Package* Load(const std::string& path, const std::string& password = "");

    // Unmounts first when still mounted.
    virtual ~Package();
    // Unmounts; a modified package is first written back with stored entries. On a failed
    // save the archive is left as it was and the package stays mounted.
    virtual bool Close();
    // Opens the archive and indexes its entries.
    virtual bool Reload();

    // Entries of at most this many bytes never mark the password as verified.
    static constexpr int VerifySize = 100;

    bool modified = false;
    // Set once an encrypted entry above VerifySize bytes has been read with a matching CRC.
    bool verified = false;
    // The minizip read handle; none for an archive without entries.
    void* archive = nullptr;
    std::string path;
    std::string password;
    // Keyed by the lower-cased stored name; the root is under "".
    std::map<std::string, PackageFile*> entries;
    PackageFile* root = nullptr;
    // Bytes in the archive file: no entry can hold more packed bytes than this.
    long long archivesize = 0;

private:
    bool Save();
    void DeleteEntries();
};

}  // namespace engine
