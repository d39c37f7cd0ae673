#include "sound/WaveFile.h"

#include "core/Bank.h"
#include "core/Stream.h"

#include <climits>

namespace engine {

namespace {

constexpr std::uint32_t Tag(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

constexpr std::uint32_t Riff = Tag('R', 'I', 'F', 'F');
constexpr std::uint32_t Wave = Tag('W', 'A', 'V', 'E');
constexpr std::uint32_t Format = Tag('f', 'm', 't', ' ');
constexpr std::uint32_t Data = Tag('d', 'a', 't', 'a');

// The fields of a format chunk that the reader uses.
constexpr std::int64_t FormatFields = 16;

std::int64_t Remaining(Stream* stream) {
    return std::int64_t(stream->GetSize()) - std::int64_t(stream->GetPos());
}

}  // namespace

WaveFile::~WaveFile() {
    if (data) data->Release();
}

Bank* WaveFile::TakeData() {
    Bank* taken = data;
    data = nullptr;
    return taken;
}

bool WaveFile::Read(Stream* stream) {
    if (Remaining(stream) < 12) return false;
    if (stream->ReadUInt() != Riff) return false;
    stream->ReadUInt();
    if (stream->ReadUInt() != Wave) return false;
    // A chunk header is 8 bytes; fewer left over (a pad byte, say) end the file.
    while (Remaining(stream) >= 8) {
        std::uint32_t id = stream->ReadUInt();
        std::int64_t size = stream->ReadUInt();
        if (id == Format) {
            if (!ReadFormat(stream, size)) return false;
        } else if (id == Data) {
            if (!ReadData(stream, size)) return false;
        } else {
            if (size > Remaining(stream)) return false;
            stream->Seek(stream->GetPos() + int(size));
        }
        // Odd sizes are taken as they stand, but a writer that keeps chunks at even offsets
        // follows one with a zero, which no chunk id starts with.
        if (size % 2 && Remaining(stream) > 0) {
            int at = stream->GetPos();
            if (stream->ReadUChar() != 0) stream->Seek(at);
        }
    }
    return data != nullptr;
}

bool WaveFile::ReadFormat(Stream* stream, std::int64_t size) {
    // Samples already read keep the format they were read with.
    if (data) return false;
    // A shorter chunk would have the fields read from whatever follows it.
    if (size < FormatFields || size > Remaining(stream)) return false;
    int end = stream->GetPos() + int(size);
    stream->ReadUShort();  // the format tag: everything is read as plain PCM
    channels = stream->ReadUShort();
    std::uint32_t rate = stream->ReadUInt();
    stream->ReadUInt();    // byte rate
    stream->ReadUShort();  // block alignment
    bits = stream->ReadUShort();
    stream->Seek(end);
    if (rate == 0 || rate > INT_MAX) return false;
    frequency = int(rate);
    if (bits == 8 && (channels == 1 || channels == 2)) {
        format = channels == 1 ? Mono8 : Stereo8;
    } else if (bits == 16 && (channels == 1 || channels == 2)) {
        format = channels == 1 ? Mono16 : Stereo16;
    } else {
        return false;
    }
    return true;
}

bool WaveFile::ReadData(Stream* stream, std::int64_t size) {
    // Samples before their format cannot be measured.
    if (format == 0) return false;
    std::int64_t frame = std::int64_t(channels) * (bits / 8);
    std::int64_t remaining = Remaining(stream);
    int end = stream->GetPos() + int(size < remaining ? size : remaining);
    // A size that claims more than the file holds gets what is there, in whole frames.
    std::int64_t count = size < remaining ? size : remaining;
    count -= count % frame;
    Bank* bank = Bank::Create(int(count));
    if (count > 0) stream->Read(bank->GetData(), int(count));
    stream->Seek(end);
    if (data) data->Release();
    data = bank;
    length = float(double(count) / double(frame * frequency));
    return true;
}

}  // namespace engine
