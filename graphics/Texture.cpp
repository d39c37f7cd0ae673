/*
 * Reads and writes texture files, works out data sizes and mipmap chains, and streams a file's
 * levels into the device texture through SetPixels. Reload checks the header and each level's
 * width, height and size against the texture's own figures before Initialize allocates anything.
 * It then keeps the open stream in pendingstream, with pendinglevel naming the next level to
 * upload, counting down from the smallest. LoadNextMipmap and FinishLoading use up that state and
 * release the stream at the end. boundtextures records which texture sits on each unit; Unbind,
 * run by Reset and the destructor, removes this one.
 */
#include "graphics/Texture.h"

#include "core/Bank.h"
#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/GraphicsDriver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {

Texture* Texture::boundtextures[Texture::MaxUnits] = {};

bool TextureHeader::Read(Stream* stream) {
    // Starting with bytes that cannot match means a stream shorter than four bytes fails the
    // check. The compare covers four bytes, so the file must hold the three letters and then a
    // zero byte.
    char magic[4] = {1, 1, 1, 1};
    if (stream->GetSize() - stream->GetPos() >= 4) stream->Read(magic, 4);
    if (std::memcmp(magic, "TEX", 4) != 0) {
        System::Print("Error: Texture file header not found.");
        return false;
    }
    version = stream->ReadInt();
    if (version != 1) {
        System::Print("Error: Unsupported texture file version.");
        return false;
    }
    format = stream->ReadInt();
    target = stream->ReadInt();
    // A target outside 1 to 4 is replaced; Reload still rejects anything but Texture2D and
    // Cubemap.
    if (target < 1 || target > 4) target = 2;
    width = stream->ReadInt();
    height = stream->ReadInt();
    depth = stream->ReadInt();
    filter = stream->ReadInt();
    for (int& value : clamp) value = stream->ReadInt();
    reserved = stream->ReadInt();
    mipmaps = stream->ReadInt();
    // Apart from the target, no field is range-checked here; Reload checks them before using any.
    return true;
}

void TextureHeader::Write(Stream* stream) const {
    // Fields go out in the order Read takes them, magic first with its zero byte.
    stream->Write("TEX", 4);
    stream->WriteInt(version);
    stream->WriteInt(format);
    stream->WriteInt(target);
    stream->WriteInt(width);
    stream->WriteInt(height);
    stream->WriteInt(depth);
    stream->WriteInt(filter);
    for (int value : clamp) stream->WriteInt(value);
    stream->WriteInt(reserved);
    stream->WriteInt(mipmaps);
}

Texture* Texture::Load(const std::string& path, int flags) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    Driver::AssetKind kind{"texture", [driver] { return driver->CreateTexture(); }, nullptr,
                           true, true, Driver::AssetKind::Only<Texture>()};
    return static_cast<Texture*>(driver->LoadAsset(path, flags, kind));
}

Texture* Texture::Create(int width, int height, int format, int flags, int frames, int samples) {
    // Non-positive sizes and frame counts are refused before the driver is reached. A texture that
    // fails Initialize is released instead of returned.
    if (width <= 0 || height <= 0 || frames <= 0) return nullptr;
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    Texture* texture = driver->CreateTexture();
    if (!texture->Initialize(width, height, format, flags, frames, samples)) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

Texture* Texture::GetBound(int unit) {
    // An out-of-range unit gives null rather than reading past the table.
    if (unit < 0 || unit >= MaxUnits) return nullptr;
    return boundtextures[unit];
}

Texture::~Texture() {
    // Only texture files with the tex extension print a message. The count drops only when the
    // owner is a GraphicsDriver. Unbinding takes the texture out of boundtextures, and a stream
    // left by an unfinished load is released.
    if (!path.empty() && String::Lower(FileSystem::ExtractExt(path)) == "tex") {
        System::Print("Deleting texture \"" + path + "\"");
    }
    if (auto* graphics = dynamic_cast<GraphicsDriver*>(owner)) graphics->texturecount--;
    Unbind();
    if (pendingstream) {
        pendingstream->Release();
        pendingstream = nullptr;
    }
}

std::string Texture::GetClassName() { return "Texture"; }

void Texture::Unbind() {
    for (Texture*& entry : boundtextures) {
        if (entry == this) entry = nullptr;
    }
    unit = -1;
}

int64_t Texture::DataSize(int64_t w, int64_t h, int64_t d, int format) {
    // Uncompressed formats take width x height x depth x bytes per pixel. Block formats count 4 x
    // 4 blocks, rounding each side up, and ignore depth. Example: a 5 x 3 DXT5 image is 2 x 1
    // blocks, 32 bytes; as RGBA it is 60 bytes. Unknown formats give 0, which Reload uses to
    // reject them.
    int64_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (format) {
        case RGBA: return w * h * d * 4;
        case DXT1A: return blocks * 8;
        case DXT3: return blocks * 16;
        case DXT5: return blocks * 16;
        case RGB: return w * h * d * 3;
        case DXT1: return blocks * 8;
        case BGR: return w * h * d * 3;
        case BGRA: return w * h * d * 4;
        case Depth: return w * h * d * 4;
        case Alpha: return w * h * d;
        case Intensity: return w * h * d;
        case DXT5A: return blocks * 16;
        default: return 0;
    }
}

int Texture::GetDataSize(int w, int h, int format) {
    // Far beyond what an int holds, and before the product could overflow.
    if (static_cast<double>(w) * h * depth > 1e15) return 0;
    int64_t size = DataSize(w, h, depth, format);
    // Sizes past INT_MAX also give 0, so callers never receive a wrapped size. The depth used here
    // is the member, not a parameter.
    return size > INT_MAX ? 0 : static_cast<int>(size);
}

int Texture::CountFaces() { return target == Cubemap ? 6 : 1; }

int Texture::CountMipmaps() {
    // The chain runs until the larger side reaches 1: 256 x 64 gives log2(256) + 1 = 9 levels.
    // Other sides truncate: 100 gives log2(100) + 1 = 7.64, so 7 levels.
    if (!mipmaps) return 1;
    double levels = std::max(std::log2(static_cast<double>(width)) + 1.0,
                             std::log2(static_cast<double>(height)) + 1.0);
    return static_cast<int>(levels);
}

int Texture::GetMipmapSize(int level) {
    return GetDataSize(GetMipmapWidth(level), GetMipmapHeight(level), format);
}

namespace {

// A level below 0 doubles; the size stays an int whatever level a caller names.
int Halve(int size, int level) {
    // Example: width 100 at level 3 is 12.5, truncated to 12; at level 7 it is 0.78, clamped up to
    // 1.
    return static_cast<int>(std::clamp(size / std::pow(2.0, level), 1.0, double(INT_MAX)));
}

}  // namespace

int Texture::GetMipmapWidth(int level) { return Halve(width, level); }
int Texture::GetMipmapHeight(int level) { return Halve(height, level); }
int Texture::GetMipmapDepth(int level) { return Halve(depth, level); }
int Texture::CountFrames() { return 1; }
int Texture::GetWidth(int level) { return GetMipmapWidth(level); }
int Texture::GetHeight(int level) { return GetMipmapHeight(level); }
int Texture::GetDepth(int level) { return GetMipmapDepth(level); }
void Texture::SetFilter(int value) { filter = value; }
int Texture::GetTarget() { return target; }
int Texture::GetFormat() { return format; }

void Texture::SetClampMode(bool x, bool y, bool z) {
    // The booleans are stored as 0 or 1 in the int array.
    clamp[0] = x;
    clamp[1] = y;
    clamp[2] = z;
}

bool Texture::GetClampMode(int axis) {
    // An axis outside 0 to 2 reads as unclamped.
    if (axis < 0 || axis > 2) return false;
    return clamp[axis];
}

void Texture::SetFactor(float value) { factor = value; }
float Texture::GetFactor() { return factor; }
int Texture::GetFilter() { return filter; }

void Texture::Draw(int x, int y, int w, int h) {
    // Nothing is drawn unless the owner is a graphics driver.
    auto* graphics = dynamic_cast<GraphicsDriver*>(owner);
    // Another driver's shaders and textures do not exist in the GL contexts of the current one.
    if (graphics && graphics == GraphicsDriver::GetCurrent()) {
        graphics->DrawImage(this, static_cast<float>(x), static_cast<float>(y),
                            static_cast<float>(w), static_cast<float>(h));
    }
}

void Texture::Reset() {
    // Returns the texture to an unloaded state: any pending load stream is released and the
    // texture is unbound. Width, height, format and target keep their values, which is why Reload
    // can read the old size first.
    if (pendingstream) {
        pendingstream->Release();
        pendingstream = nullptr;
    }
    pendinglevel = -1;
    filter = 0;
    Unbind();
    depth = 1;
    samples = 0;
    clamp[0] = clamp[1] = clamp[2] = false;
}

void Texture::LoadNextMipmap() {
    // Levels upload from the smallest, the highest index, down to level 0, and the stream is
    // released after level 0. Example: a three-level file sets pendinglevel to 2, so calls upload
    // 2, then 1, then 0.
    if (pendinglevel < 0 || !pendingstream) return;
    LoadMipmap(pendinglevel);
    pendinglevel--;
    if (pendinglevel < 0) {
        pendingstream->Release();
        pendingstream = nullptr;
    }
}

void Texture::FinishLoading() {
    while (pendingstream && pendinglevel >= 0) LoadNextMipmap();
}

int64_t Texture::LevelOffset(int level) {
    // Each level in the file is three ints, its width, height and size (the 12), followed by its
    // data once per face. The offset of level n adds these up for every level before it. Example:
    // a 4 x 4 RGBA 2D texture puts level 1 at the header size plus 12 + 64.
    int64_t offset = TextureHeader::Size;
    for (int i = 0; i < level; ++i) offset += 12 + int64_t(CountFaces()) * GetMipmapSize(i);
    return offset;
}

void Texture::LoadMipmap(int level) {
    if (!pendingstream) return;
    // Adding 12 skips the level's width, height and size to land on its pixel data.
    pendingstream->Seek(static_cast<int>(LevelOffset(level) + 12));
    int saved = pendinglevel;
    // While SetPixels runs, pendinglevel is -1, so a LoadNextMipmap reached from there returns at
    // once; the value is put back afterwards.
    pendinglevel = -1;
    int size = GetMipmapSize(level);
    Bank* bank = Bank::Create(size);
    // Faces are read one after another with the same size, as LevelOffset counts them; a zero size
    // skips the read but still calls SetPixels.
    for (int face = 0; face < CountFaces(); ++face) {
        if (size > 0) pendingstream->Read(bank->GetData(), size);
        SetPixels(bank->GetData(), level, 0, face);
    }
    bank->Release();
    pendinglevel = saved;
}

bool Texture::Reload(int flags) {
    if (path.empty()) return false;
    // The size is taken before Reset, because the lightmap path rebuilds at the old size.
    int lastwidth = GetWidth(0);
    int lastheight = GetHeight(0);
    Reset();
    // A sourceoffset of 0 or more marks a lightmap stored raw inside another file.
    if (sourceoffset >= 0) return ReadLightmap(lastwidth, lastheight);

    filetime = FileSystem::GetFileTime(path);
    // Files with the thb extension load without the message.
    if (String::Lower(FileSystem::ExtractExt(path)) != "thb") {
        System::Print("Loading texture \"" + path + "...\"");
    }
    Stream* stream = FileSystem::ReadFile(path);
    if (!stream) return false;
    pendingstream = stream;
    // From here the stream sits in pendingstream, so each failure goes through fail, which
    // releases it and clears the field.
    auto fail = [this](const std::string& message) {
        if (!message.empty()) System::Print(message);
        pendingstream->Release();
        pendingstream = nullptr;
        return false;
    };

    TextureHeader header;
    // Read prints its own error, so fail gets an empty message.
    if (!header.Read(stream)) return fail("");
    // Outside numbers are checked before they size anything: a format without a data size, a
    // target the device cannot bind or a size that overflows would otherwise end the process.
    if (DataSize(1, 1, 1, header.format) == 0) {
        return fail("Error: Texture format " + String::FromNumber(header.format) +
                    " not recognized.");
    }
    if (header.target != Texture2D && header.target != Cubemap) {
        return fail("Error: Texture target " + String::FromNumber(header.target) +
                    " not recognized.");
    }
    if (header.width < 1 || header.height < 1 || header.width > MaxFileSize ||
        header.height > MaxFileSize || header.depth != 1) {
        return fail("Error: Texture size contained in file is not valid.");
    }
    // The device takes only square cube faces; a refused upload would end the process.
    if (header.target == Cubemap && header.width != header.height) {
        return fail("Error: Cube map texture width and height are not equal.");
    }
    format = header.format;
    target = header.target;
    width = header.width;
    height = header.height;
    depth = header.depth;
    filter = header.filter;
    for (int axis = 0; axis < 3; ++axis) clamp[axis] = header.clamp[axis] != 0;
    int count = header.mipmaps;
    // Until Initialize the level arithmetic follows the file's claim.
    mipmaps = count > 1;

    // Walks the level table without reading pixels. Each entry must match the computed width,
    // height and size, and its data must lie inside the file before the stream skips it. Example:
    // level 1 of an 8 x 8 RGBA file must state 4, 4 and 64.
    for (int level = 0; level < count; ++level) {
        int filewidth = stream->ReadInt();
        int fileheight = stream->ReadInt();
        int filesize = stream->ReadInt();
        if (filewidth != GetMipmapWidth(level)) {
            return fail("Error: Texture mipmap width contained in file does not match calculated "
                        "mipmap width.");
        }
        if (fileheight != GetMipmapHeight(level)) {
            return fail("Error: Texture mipmap height contained in file does not match "
                        "calculated mipmap height.");
        }
        if (filesize != GetMipmapSize(level)) {
            return fail("Error: Texture mipmap data size contained in file (" +
                        String::FromNumber(filesize) +
                        ") does not match calculated mipmap data size (" +
                        String::FromNumber(GetMipmapSize(level)) + ").");
        }
        // 64-bit arithmetic stops a large stated size from wrapping past the file-size check.
        int64_t next = int64_t(stream->GetPos()) + int64_t(CountFaces()) * filesize;
        if (next > stream->GetSize()) return fail("Error: Texture file is truncated.");
        stream->Seek(static_cast<int>(next));
        // A level chain never goes on past 1 x 1; stop before the count can run away.
        if (level >= 32) break;
    }

    // The count is checked before anything is allocated: a large header with no levels would
    // otherwise size the whole device texture first.
    if (CountMipmaps() != count) {
        return fail("Error: Texture mipmap count (" + String::FromNumber(count) +
                    ") does not match calculated mipmap count (" +
                    String::FromNumber(CountMipmaps()) + ").");
    }

    // On failure fail releases the stream, then Reset returns the texture to an unloaded state.
    if (!Initialize(width, height, format, count > 1 ? Mipmaps : 0, 1, 0)) {
        fail("Error: Failed to intialize texture.");
        Reset();
        return false;
    }
    // Uploads start at the smallest level, and FinishLoading runs the whole chain now, so Reload
    // returns with every level uploaded.
    pendinglevel = count - 1;
    FinishLoading();
    GraphicsDriver::CheckGLError();
    return true;
}

// The lightmap chain has no header: each level is s x s x 4 RGBA bytes, with s taken from the old
// width and halved down to 1. Example: width 4 needs 64 + 16 + 4 = 84 bytes. Integer halving of
// any positive width reaches 1, so both loops end.
bool Texture::ReadLightmap(int lastwidth, int lastheight) {
    if (lastwidth < 1 || lastheight < 1 || lastwidth > MaxFileSize || lastheight > MaxFileSize) {
        return false;
    }
    if (!Initialize(lastwidth, lastheight, RGBA, Mipmaps, 1, 0)) return false;
    Stream* stream = FileSystem::ReadFile(path);
    if (!stream) return false;
    // The chain's bytes must all be in the file before anything is read from it.
    int64_t total = 0;
    for (int64_t s = lastwidth;; s /= 2) {
        total += s * s * 4;
        if (s == 1) break;
    }
    if (int64_t(sourceoffset) + total > stream->GetSize()) {
        stream->Release();
        return false;
    }
    stream->Seek(sourceoffset);
    std::vector<unsigned char> pixels;
    for (int s = lastwidth, level = 0;; s /= 2, ++level) {
        pixels.resize(size_t(s) * s * 4);
        stream->Read(pixels.data(), static_cast<int>(pixels.size()));
        SetPixels(pixels.data(), level, 0, 0);
        if (s == 1) break;
    }
    stream->Release();
    width = lastwidth;
    height = lastheight;
    SetFilter(Smooth);
    return true;
}

bool Texture::Save(const std::string& savepath) {
    // Held so that a write error raised part-way closes the file.
    std::unique_ptr<Stream> stream(FileSystem::WriteFile(savepath));
    if (!stream) return false;
    TextureHeader header;
    header.format = format;
    // Only the first face is written, so the file always reads back as a 2D texture.
    header.target = 0;
    header.width = GetWidth(0);
    header.height = GetHeight(0);
    header.depth = 1;
    header.filter = filter;
    for (int axis = 0; axis < 3; ++axis) header.clamp[axis] = clamp[axis] ? 1 : 0;
    header.reserved = 1;
    // The count is the computed chain, so a texture without mipmaps saves one level.
    header.mipmaps = CountMipmaps();
    header.Write(stream.get());
    for (int level = 0; level < CountMipmaps(); ++level) {
        int size = GetMipmapSize(level);
        stream->WriteInt(GetMipmapWidth(level));
        stream->WriteInt(GetMipmapHeight(level));
        stream->WriteInt(size);
        // Each level is read back through GetPixels into a buffer of its computed size and written
        // after its width, height and size, the layout Reload checks.
        std::vector<char> pixels(size);
        GetPixels(pixels.data(), level, 0, 0);
        stream->Write(pixels.data(), size);
    }
    // The last bytes reach the disk only at the close, so a full disk shows there.
    if (!stream->Close()) {
        System::Print("Error: Failed to write file \"" + savepath + "\".");
        return false;
    }
    return true;
}

namespace {

// Each pixel of the smaller level is the mean of a 2 x 2 block (edge pixels repeat on odd
// sizes), channel by channel.
void Downsample(const unsigned char* source, int sw, int sh, unsigned char* target, int tw,
                int th, int channels) {
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            // Clamping to the last row and column keeps reads inside the source: a source one
            // pixel high reads row 0 twice.
            int x0 = std::min(x * 2, sw - 1), x1 = std::min(x * 2 + 1, sw - 1);
            int y0 = std::min(y * 2, sh - 1), y1 = std::min(y * 2 + 1, sh - 1);
            for (int c = 0; c < channels; ++c) {
                int sum = source[(y0 * sw + x0) * channels + c] +
                          source[(y0 * sw + x1) * channels + c] +
                          source[(y1 * sw + x0) * channels + c] +
                          source[(y1 * sw + x1) * channels + c];
                // Adding 2 before dividing by 4 rounds to the nearest value: samples 1, 2, 2, 2
                // sum to 7 and give 2.
                target[(y * tw + x) * channels + c] = static_cast<unsigned char>((sum + 2) / 4);
            }
        }
    }
}

int ChannelsOf(int format) {
    // Compressed and depth formats give 0, and BuildMipmaps then leaves their smaller levels
    // unaveraged.
    switch (format) {
        case Texture::RGBA:
        case Texture::BGRA: return 4;
        case Texture::RGB:
        case Texture::BGR: return 3;
        case Texture::Alpha:
        case Texture::Intensity: return 1;
        default: return 0;
    }
}

// n & (n - 1) clears the lowest set bit, so it is zero only for a power of two; 0 and negatives
// fail the first test.
bool IsPow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

bool Texture::BuildMipmaps(Bank* pixels) {
    // Power-of-two sides mean each level is exactly half the one above until a side reaches 1.
    if (!IsPow2(width) || !IsPow2(height)) return false;
    // The bank must hold at least the level-0 data that is copied from it.
    if (!pixels || pixels->GetSize() < GetDataSize(width, height, format)) return false;
    mipmaps = true;
    filter = Smooth;
    SetPixels(pixels->GetData(), 0, 0, 0);
    int channels = ChannelsOf(format);
    std::vector<unsigned char> previous(static_cast<unsigned char*>(pixels->GetData()),
                                        static_cast<unsigned char*>(pixels->GetData()) +
                                            GetMipmapSize(0));
    for (int level = 1; level < CountMipmaps(); ++level) {
        std::vector<unsigned char> current(size_t(GetMipmapSize(level)), 0);
        // For formats with no channel count, the smaller levels are uploaded filled with zeros.
        if (channels > 0) {
            Downsample(previous.data(), GetMipmapWidth(level - 1), GetMipmapHeight(level - 1),
                       current.data(), GetMipmapWidth(level), GetMipmapHeight(level), channels);
        }
        SetPixels(current.data(), level, 0, 0);
        // Each level is averaged from the one just built, not from level 0.
        previous.swap(current);
    }
    return true;
}

}  // namespace engine
