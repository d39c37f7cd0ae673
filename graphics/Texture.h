#pragma once

#include "core/Asset.h"

#include <cstdint>
#include <string>

namespace engine {

class Bank;
class Stream;

// The fixed 52-byte head of a texture file: "TEX" and a NUL, then twelve little-endian ints.
struct TextureHeader {
    static constexpr int Size = 52;

    int version = 1;
    int format = 1;
    int target = 2;
    int width = 0;
    int height = 0;
    int depth = 1;
    int filter = 0;
    int clamp[3] = {0, 0, 0};
    int reserved = 1;
    int mipmaps = 1;

    // Reads magic and version (printing the file's error line and answering false when either
    // is wrong), then the other fields as they stand, save a target outside 1 to 4, read as 2.
    bool Read(Stream* stream);
    void Write(Stream* stream) const;
};

// An image on the graphics device: a 2D texture or a cube map with a chain of levels.
class Texture : public Asset {
public:
    static constexpr int Texture2D = 2;
    static constexpr int Cubemap = 4;

    static constexpr int RGBA8 = 1;
    static constexpr int RGBA = 1;
    static constexpr int DXT1A = 4;
    static constexpr int DXT3 = 5;
    static constexpr int DXT5 = 6;
    static constexpr int RGB = 7;
    static constexpr int DXT1 = 8;
    static constexpr int BGR = 10;
    static constexpr int BGRA = 11;
    static constexpr int Depth = 12;
    static constexpr int Alpha = 18;
    static constexpr int Intensity = 19;
    // A second number for DXT5 data.
    static constexpr int DXT5A = 20;

    static constexpr int Pixel = 0;
    static constexpr int Smooth = 1;

    static constexpr int Mipmaps = 2;

    // Material texture slots.
    static constexpr int Diffuse = 0;
    static constexpr int Normal = 1;
    static constexpr int Specular = 2;
    static constexpr int Lightmap = 3;
    static constexpr int Reflection = 4;
    static constexpr int Emission = 5;
    static constexpr int Displacement = 6;
    static constexpr int Ambient = 7;
    static constexpr int Refraction = 8;

    // The table of bound textures has one entry per unit.
    static constexpr int MaxUnits = 32;
    // Largest level-0 side a texture file may claim; sizes are kept in 32-bit ints.
    static constexpr int MaxFileSize = 16384;

    static Texture* Load(const std::string& path, int flags = 0);
    static Texture* Create(int width, int height, int format = 1, int flags = 0, int frames = 1,
                           int samples = 0);
    // The texture last bound to the unit, or null.
    static Texture* GetBound(int unit);

    ~Texture() override;
    std::string GetClassName() override;
    bool Reload(int flags = 0) override;
    void Reset() override;

    virtual int CountFaces();
    virtual bool Save(const std::string& path);
    virtual void GetPixels(void* data, int level = 0, int frame = 0, int face = 0) = 0;
    virtual void SetPixels(const void* data, int level = 0, int frame = 0, int face = 0) = 0;
    virtual bool BuildMipmaps(Bank* pixels);
    virtual void LoadNextMipmap();
    virtual void FinishLoading();
    virtual int CountMipmaps();
    virtual void LoadMipmap(int level);
    virtual int GetMipmapSize(int level);
    virtual int GetMipmapWidth(int level);
    virtual int GetMipmapHeight(int level);
    virtual int GetMipmapDepth(int level);
    virtual int CountFrames();
    virtual bool Initialize(int width, int height, int format, int flags, int frames,
                            int samples) = 0;
    virtual int GetWidth(int level = 0);
    virtual int GetHeight(int level = 0);
    virtual int GetDepth(int level = 0);
    virtual void SetFilter(int filter);
    virtual int GetDataSize(int width, int height, int format);
    virtual void Bind(int unit) = 0;
    virtual int GetTarget();
    virtual int GetFormat();
    virtual void SetClampMode(bool x, bool y, bool z);
    virtual bool GetClampMode(int axis = 0);
    virtual void SetFactor(float factor);
    virtual float GetFactor();
    virtual int GetFilter();
    virtual void Draw(int x, int y, int width, int height);

    // Bytes of one level of one face of the format, 0 for a format without data; computed in
    // 64 bits so that callers can refuse sizes that do not fit an int.
    static int64_t DataSize(int64_t width, int64_t height, int64_t depth, int format);

    int filter = 0;
    int format = 0;
    int target = 2;
    bool mipmaps = false;
    float factor = 1.0f;
    int unit = -1;
    int width = 0;
    int height = 0;
    int depth = 1;
    bool clamp[3] = {false, false, false};
    int pendinglevel = -1;
    int samples = 0;
    Stream* pendingstream = nullptr;
    // Bytes in 64 bits: six faces of the largest size pass the range of an int.
    int64_t devicebytes = 0;
    int sourceoffset = -1;
    // How many of the references are held by material slots: a script handed the texture by a
    // material holds none of those, and may not give one back.
    int ownerreferences = 0;

protected:
    Texture() = default;
    // Forgets this texture in the table of bound textures.
    void Unbind();
    static Texture* boundtextures[MaxUnits];

private:
    bool ReadLightmap(int width, int height);
    // Byte offset of a level's record in the pending file.
    int64_t LevelOffset(int level);
};

}  // namespace engine
