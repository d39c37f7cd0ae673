#include "core/Stream.h"

#include "core/Debug.h"

#include <unistd.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

namespace engine {

namespace {

// The engine's encodings are little-endian; so is every machine we build for.
static_assert(std::endian::native == std::endian::little);

struct OpenSave {
    pid_t owner;
    int errors;
};

// Saves still open, with the process that opened each. One still open when the program ends
// would leave its file as it was and the new bytes in a copy beside it; a plain file's bytes
// reach the disk at exit. Never destroyed: the exit handler reads it.
std::map<Stream*, OpenSave>& OpenSaves() {
    static auto* saves = new std::map<Stream*, OpenSave>;
    return *saves;
}

void FinishOpenSaves() {
    // A forked child that exits leaves its parent's saves to the parent.
    const pid_t self = getpid();
    std::map<Stream*, OpenSave> saves = OpenSaves();
    for (auto [stream, save] : saves) {
        if (save.owner != self) continue;
        // An engine error since it opened may be what ends the process, with the writer part-way:
        // the old file stays.
        if (Debug::CountErrors() != save.errors) stream->GiveUp();
        stream->Close();
    }
}

}  // namespace

Stream::Stream(std::FILE* file, int mode) : file(file), mode(mode) {
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long end = std::ftell(file);
        // Positions are 32-bit: a larger file shows only its first 2 GiB.
        size = end < 0 ? 0 : end > INT_MAX ? INT_MAX : static_cast<int>(end);
    }
    std::fseek(file, 0, SEEK_SET);
}

Stream::~Stream() {
    // A save given up on has had its error reported already.
    const bool givenup =
        !temporarypath.empty() && (failed || std::uncaught_exceptions() > unwinding);
    // Buffered writes that fail (a full disk) surface here. The error is reported like any
    // other, but a destructor must not let it escape.
    if (!Close() && !givenup) {
        try {
            Debug::Error("Error closing file.");
        } catch (const DebugError&) {
        }
    }
}

bool Stream::Close() {
    if (!file) return true;
    bool closed = true;
    if (!temporarypath.empty()) {
        // Every byte on the disk before the old file goes.
        closed = !failed && std::uncaught_exceptions() <= unwinding && std::fflush(file) == 0 &&
                 fsync(fileno(file)) == 0;
    }
    if (std::fclose(file) != 0) closed = false;
    file = nullptr;
    position = size = 0;
    if (!temporarypath.empty()) {
        if (!closed || std::rename(temporarypath.c_str(), targetpath.c_str()) != 0) {
            std::remove(temporarypath.c_str());
            closed = false;
        }
        temporarypath.clear();
        OpenSaves().erase(this);
    }
    return closed;
}

void Stream::SaveOver(const std::string& temporary, const std::string& target) {
    temporarypath = temporary;
    targetpath = target;
    unwinding = std::uncaught_exceptions();
    static const bool finishing = std::atexit(FinishOpenSaves) == 0;
    (void)finishing;
    OpenSaves()[this] = {getpid(), Debug::CountErrors()};
}

void Stream::GiveUp() { failed = true; }

void Stream::WriteError() {
    failed = true;
    Debug::Error("Stream write error.");
}

int Stream::GetPos() { return position; }

void Stream::Seek(int target) {
    if (target < 0 || !file) return;
    Flush();
    if (std::fseek(file, target, SEEK_SET) == 0) {
        position = target;
        endflag = false;
    } else {
        position = static_cast<int>(std::ftell(file));
    }
}

int Stream::GetSize() { return size; }

bool Stream::Eof() { return GetPos() >= GetSize() || endflag; }

bool Stream::ReadTyped(void* value, int width) {
    if (GetPos() > GetSize() - width) return false;
    int before = GetPos();
    Read(value, width);
    if (GetPos() == before) endflag = true;
    return true;
}

unsigned char Stream::ReadUChar() {
    unsigned char value = 0;
    int before = GetPos();
    Read(&value, 1);
    if (GetPos() == before) endflag = true;
    return value;
}

int Stream::ReadInt() {
    int value = 0;
    ReadTyped(&value, 4);
    return value;
}

short Stream::ReadShort() {
    short value = 0;
    ReadTyped(&value, 2);
    return value;
}

unsigned short Stream::ReadUShort() {
    unsigned short value = 0;
    ReadTyped(&value, 2);
    return value;
}

unsigned int Stream::ReadUInt() {
    unsigned int value = 0;
    ReadTyped(&value, 4);
    return value;
}

int Stream::ReadLong() { Debug::Error("Do not use this function."); }

unsigned int Stream::ReadULong() { Debug::Error("Do not use this function."); }

float Stream::ReadFloat() {
    float value = 0.0f;
    ReadTyped(&value, 4);
    return value;
}

std::string Stream::ReadString(int limit) {
    if (Eof()) return "";
    if (GetPos() > GetSize() - 4) return "";
    int before = GetPos();
    std::string text;
    while (!Eof()) {
        unsigned char c = ReadUChar();
        if (c == 0) break;
        text += static_cast<char>(c);
        if (limit > 0 && static_cast<int>(text.size()) >= limit) break;
    }
    if (GetPos() == before) endflag = true;
    return text;
}

std::string Stream::ReadLine() {
    if (Eof()) return "";
    std::string text;
    unsigned char c = 0;
    while (!Eof()) {
        c = ReadUChar();
        if (c == 0 || c == 10 || c == 13) break;
        text += static_cast<char>(c);
    }
    if (c == 13 && !Eof()) {
        int before = GetPos();
        if (ReadUChar() != 10) Seek(before);
    }
    return text;
}

void Stream::Turn(bool towrite) {
    if (writing == towrite) return;
    // The seek between writing and reading would drop buffered bytes the file refuses.
    Flush();
    std::fseek(file, 0, SEEK_CUR);
    writing = towrite;
}

void Stream::Flush() {
    // A seek drops buffered bytes that the file refuses (a full disk) without a word: that is
    // the writes' failure.
    if (!writing || std::fflush(file) == 0) return;
    std::clearerr(file);
    WriteError();
}

void Stream::Read(void* buffer, int count) {
    if (count < 0) Debug::Error("Illegal stream read size.");
    if (count == 0) return;
    // A read that cannot be served whole is an error: a shortened block would pass truncated
    // files off as complete ones.
    if (count > GetSize() - GetPos()) Debug::Error("Stream read error.");
    Turn(false);
    if (std::fread(buffer, static_cast<size_t>(count), 1, file) != 1) {
        // The file's offset goes back to where the stream stands.
        std::clearerr(file);
        std::fseek(file, position, SEEK_SET);
        Debug::Error("Stream read error.");
    }
    position += count;
}

void Stream::Write(const void* data, int count) {
    if (count < 0) Debug::Error("Illegal stream write size.");
    if (count == 0) return;
    // A lost write (read-only stream, full disk) is reported instead of counted as written.
    if (!file || count > INT_MAX - position) WriteError();
    Turn(true);
    if (std::fwrite(data, static_cast<size_t>(count), 1, file) != 1) {
        std::clearerr(file);
        std::fseek(file, position, SEEK_SET);
        WriteError();
    }
    position += count;
    if (position > size) size = position;
}

void Stream::WriteTyped(const void* value, int width) {
    Write(value, width);
    if (GetPos() > size) size = GetPos();
}

void Stream::WriteUChar(unsigned char value) { WriteTyped(&value, 1); }
void Stream::WriteInt(int value) { WriteTyped(&value, 4); }
void Stream::WriteFloat(float value) { WriteTyped(&value, 4); }
void Stream::WriteUShort(unsigned short value) { WriteTyped(&value, 2); }

void Stream::WriteString(const std::string& text) {
    Write(text.data(), static_cast<int>(text.size()));
    WriteUChar(0);
}

void Stream::WriteLine(const std::string& text) {
    Write(text.data(), static_cast<int>(text.size()));
    WriteUChar(13);
    WriteUChar(10);
}

}  // namespace engine
