/*
 * Holds the script debugger's breakpoints as a map from 0-based line to file keys. The map is
 * filled from the debugger's binary edit messages or from a text file. ReadEdits parses a message
 * with a reader that checks every length against what is left, and Apply turns the edits into Add
 * and Remove calls. Has and AnyAt take the 1-based line a running chunk reports and shift it down
 * by one.
 */
#include "scripting/Breakpoints.h"

#include "core/Bank.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// A little-endian reader over a payload that never reads past its end.
class PayloadReader {
public:
    PayloadReader(const unsigned char* bytes, std::size_t size) : bytes(bytes), size(size) {}

    std::size_t Remaining() const { return size - position; }

    bool ReadInt(int& value) {
        if (Remaining() < 4) return false;
        const unsigned char* b = bytes + position;
        // Least-significant byte first: the bytes 01 02 00 00 give 513.
        value = static_cast<int>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                 std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
        position += 4;
        return true;
    }

    // The bytes up to the next NUL, which is passed over; false when no NUL is left.
    bool ReadString(std::string& text) {
        // The search is limited to the bytes left, so a key with no terminator is reported as
        // missing and nothing past the end is read; with nothing left it finds nothing.
        const void* end = std::memchr(bytes + position, 0, Remaining());
        if (!end) return false;
        std::size_t length = static_cast<const unsigned char*>(end) - (bytes + position);
        text.assign(reinterpret_cast<const char*>(bytes + position), length);
        // The extra 1 steps over the NUL.
        position += length + 1;
        return true;
    }

private:
    const unsigned char* bytes;
    std::size_t size;
    std::size_t position = 0;
};

// An edit takes at least its operation, an empty key's NUL and its line.
constexpr std::size_t SmallestEdit = 9;

}  // namespace

std::string Breakpoints::Key(const std::string& source) {
    // For example, "Scripts/Main.lua" becomes "scripts\main.lua".
    return String::Replace(String::Lower(source), "/", "\\");
}

std::vector<Breakpoints::Edit> Breakpoints::ReadEdits(Bank* payload) {
    std::vector<Edit> edits;
    if (!payload || payload->GetSize() <= 0) return edits;
    PayloadReader reader(payload->GetData(), static_cast<std::size_t>(payload->GetSize()));
    int count = 0;
    if (!reader.ReadInt(count) || count < 0) return edits;
    // Every edit needs at least 9 bytes, so 30 bytes after the count allow at most 3 edits; a
    // larger count is rejected before the loop runs.
    if (static_cast<std::size_t>(count) > reader.Remaining() / SmallestEdit) return edits;
    for (int i = 0; i < count; ++i) {
        Edit edit;
        // A truncated edit ends the loop; the whole edits read before it are kept.
        if (!reader.ReadInt(edit.operation) || !reader.ReadString(edit.key) || !reader.ReadInt(edit.line)) {
            break;
        }
        edits.push_back(std::move(edit));
    }
    return edits;
}

// Adding a key that is already there changes nothing.
void Breakpoints::Add(const std::string& key, int line) { lines[line][key] = 0; }

void Breakpoints::Remove(const std::string& key, int line) {
    auto found = lines.find(line);
    if (found == lines.end()) return;
    found->second.erase(key);
    // An emptied line is dropped so that AnyAt reports false for it.
    if (found->second.empty()) lines.erase(found);
}

bool Breakpoints::Has(const std::string& source, int currentline) const {
    auto found = lines.find(currentline - 1);
    return found != lines.end() && found->second.count(Key(source)) > 0;
}

bool Breakpoints::AnyAt(int currentline) const { return lines.count(currentline - 1) > 0; }

void Breakpoints::Apply(const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        // Any operation other than 1 removes.
        if (edit.operation == AddOperation) {
            Add(edit.key, edit.line);
        } else {
            Remove(edit.key, edit.line);
        }
    }
}

bool Breakpoints::Load(const std::string& path) {
    Stream* stream = FileSystem::ReadFile(path);
    if (!stream) return false;
    while (!stream->Eof()) {
        std::string key = stream->ReadLine();
        // A key with no line of numbers after it is ignored.
        if (stream->Eof()) break;
        for (const std::string& number : String::Split(stream->ReadLine(), ",")) {
            Add(key, String::Int(number));
        }
    }
    stream->Release();
    return true;
}

void Breakpoints::Clear() { lines.clear(); }

}  // namespace engine
