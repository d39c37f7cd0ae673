/*
 * Keeps one GL texture object for a 2D texture or cube map and counts its device memory. Engine
 * formats map to GL internal, pixel and type enums through GLFormatOf; Initialize checks the
 * format and size, then allocates every face, frame and mip level empty through SetPixels.
 * SetPixels and GetPixels bind to unit 0 and rebind the texture that held it, while Bind reapplies
 * filter and wrap on each call. Counted bytes go both into the texture and into the owning
 * graphics driver's texturememory total.
 */
#include "graphics/opengl2/OpenGL2Texture.h"

#include "core/Bank.h"
#include "core/Debug.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/GraphicsDriver.h"

#include <GL/glew.h>

namespace engine {

namespace {

// Defaults describe byte pixel data; readable is false only for the BGR orders, which GetPixels
// refuses.
struct GLFormat {
    GLenum internal = 0;
    GLenum pixel = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    bool compressed = false;
    bool readable = true;
};

// False for formats that have no GL form.
bool GLFormatOf(int format, GLFormat& out) {
    switch (format) {
        // Two-value braces keep the byte type and the not-compressed, readable defaults.
        case Texture::RGBA: out = {GL_RGBA, GL_RGBA}; return true;
        case Texture::RGB: out = {GL_RGB, GL_RGB}; return true;
        case Texture::BGR: out = {GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, false, false}; return true;
        case Texture::BGRA: out = {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, false, false}; return true;
        case Texture::Depth:
            // Depth texels are written and read as floats.
            out = {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT};
            return true;
        case Texture::Alpha: out = {GL_ALPHA, GL_ALPHA}; return true;
        case Texture::Intensity: out = {GL_LUMINANCE, GL_LUMINANCE}; return true;
        case Texture::DXT1:
            // The pixel enum of a block format is used only by the empty allocation, which goes
            // through glTexImage2D.
            out = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE, true};
            return true;
        case Texture::DXT1A:
            out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE, true};
            return true;
        case Texture::DXT3:
            out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE, true};
            return true;
        case Texture::DXT5:
        case Texture::DXT5A:
            out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE, true};
            return true;
        default: return false;
    }
}

// Null when there is no owner or the owner is not a graphics driver.
GraphicsDriver* DriverOf(Driver* driver) { return dynamic_cast<GraphicsDriver*>(driver); }

// Binding and uploading change these; they are left as set, as the rest of the back end expects.
void SetRowLength(int width) {
    // Row length plus an alignment of 1 reads packed rows of any width: a 5-pixel RGB row is 15
    // bytes, with no padding to 16.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glPixelStorei(GL_PACK_ROW_LENGTH, width);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// Smooth takes the given minification with linear magnification, Pixel the nearest texel for
// both; other values leave the texture as it is.
void ApplyFilter(GLenum target, int filter, GLenum smoothmin) {
    if (filter == Texture::Smooth) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(smoothmin));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else if (filter == Texture::Pixel) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
}

// Each axis held at the texture's edges or repeating.
void ApplyWrap(GLenum target, bool clampx, bool clampy) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, clampx ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, clampy ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

// Taken as face 0, a face past the six would silently overwrite or read another face.
GLenum CubeFace(int face) {
    if (face < 0 || face > 5) ::engine::Debug::Error("Texture face out of range.");
    return GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
}

}  // namespace

OpenGL2Texture::~OpenGL2Texture() {
    // The driver's total drops by what this texture counted before the name is deleted.
    if (devicebytes != 0) AddDeviceBytes(-devicebytes);
    if (name != 0) {
        glDeleteTextures(1, &name);
        name = 0;
    }
    Texture::Reset();
}

void OpenGL2Texture::AddDeviceBytes(int64_t bytes) {
    devicebytes += bytes;
    if (GraphicsDriver* graphics = DriverOf(owner)) graphics->texturememory += bytes;
}

void OpenGL2Texture::Reset() {
    if (name != 0) glDeleteTextures(1, &name);
    // A fresh name replaces the old one, so the texture stays usable but has no levels after a
    // reset.
    glGenTextures(1, &name);
    if (devicebytes != 0) AddDeviceBytes(-devicebytes);
    Texture::Reset();
}

unsigned int OpenGL2Texture::GetGLTarget() {
    if (target == Texture2D) return GL_TEXTURE_2D;
    if (target == Cubemap) return GL_TEXTURE_CUBE_MAP;
    System::Print("Error: Texture target " + String::FromNumber(target) + " not recognized.");
    return 0;
}

bool OpenGL2Texture::Initialize(int w, int h, int fmt, int flags, int frames, int count) {
    // Size and format are stored before any check, so a refused call still changes them.
    format = fmt;
    width = w;
    height = h;
    samples = count;
    if (frames < 1) return false;
    if (flags & Mipmaps) {
        // A multisampled texture cannot have mipmaps.
        if (samples > 0) return false;
        mipmaps = true;
    } else {
        mipmaps = false;
    }
    if (samples > 0 && fmt != 1 && fmt != 2 && fmt != 3 && fmt != 12 && fmt != 17) return false;
    // A format without a GL form, or a size the device refuses, would end the process at the
    // first upload; refuse it here instead.
    GLFormat gl;
    if (!GLFormatOf(fmt, gl)) return false;
    // A device without block compression refuses these formats at the first upload.
    if (gl.compressed && !GLEW_EXT_texture_compression_s3tc) return false;
    if (w < 1 || h < 1) return false;
    // A cube map is checked against the cube size limit in SetPixels instead.
    if (target != Cubemap) {
        int limit = GraphicsDriver::GetGLInteger(GL_MAX_TEXTURE_SIZE);
        if (w > limit || h > limit) return false;
    }
    if (GetGLTarget() == 0) return false;
    if (name == 0) glGenTextures(1, &name);
    // Binding before the uploads also applies the filter and wrap.
    Bind(0);
    for (int face = 0; face < CountFaces(); ++face) {
        for (int frame = 0; frame < frames; ++frame) {
            for (int level = 0; level < CountMipmaps(); ++level) {
                // Null data allocates each face, frame and level without content, and each
                // allocation is counted in device bytes.
                SetPixels(nullptr, level, frame, face);
            }
        }
    }
    GraphicsDriver::CheckGLError();
    return true;
}

void OpenGL2Texture::SetPixels(const void* data, int level, int frame, int face) {
    int w = GetMipmapWidth(level);
    int h = GetMipmapHeight(level);
    // A texture still loading from a stream is finished first.
    if (pendingstream) FinishLoading();
    GLFormat gl;
    if (!GLFormatOf(format, gl)) {
        ::engine::Debug::Error("Called SetPixels() with incompatible texture format " +
                     String::FromNumber(format) + ".");
    }
    GLenum facetarget = target == Cubemap ? CubeFace(face) : GL_TEXTURE_2D;
    // The texture on unit 0 is remembered so it can be rebound after the upload.
    Texture* previous = boundtextures[0];
    Bind(0);
    SetRowLength(w);
    if (target == Cubemap) {
        int limit = GraphicsDriver::GetGLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
        if (limit < width || limit < height) return;
        // A block format with data uses the compressed upload and the level's byte size; without
        // data, glTexImage2D only allocates the level.
        if (gl.compressed && data) {
            glCompressedTexImage2D(facetarget, level, gl.internal, w, h, 0, GetMipmapSize(level),
                                   data);
        } else {
            glTexImage2D(facetarget, level, gl.internal, w, h, 0, gl.pixel, gl.type, data);
        }
    } else if (gl.compressed && data) {
        glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internal, w, h, 0, GetMipmapSize(level),
                               data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, level, gl.internal, w, h, 0, gl.pixel, gl.type, data);
    }
    // Only empty uploads, the allocations, add to the device byte count.
    if (!data) AddDeviceBytes(GetMipmapSize(level));
    if (previous && previous != this) previous->Bind(0);
}

void OpenGL2Texture::GetPixels(void* data, int level, int frame, int face) {
    if (pendingstream) FinishLoading();
    GLFormat gl;
    if (!GLFormatOf(format, gl) || !gl.readable) ::engine::Debug::Error("Unknown pixel format.");
    // A cube map is read face by face: the cube target itself cannot be read.
    GLenum readtarget = target == Cubemap ? CubeFace(face) : GL_TEXTURE_2D;
    Texture* previous = boundtextures[0];
    Bind(0);
    SetRowLength(GetMipmapWidth(level));
    // A failed read leaves a fresh name without levels; a level the device has not got reads as
    // nothing, since reading it compressed is a GL error.
    GLint stored = 0;
    // A level's stored width is 0 when it was never allocated.
    glGetTexLevelParameteriv(readtarget, level, GL_TEXTURE_WIDTH, &stored);
    if (stored > 0 && gl.compressed) {
        glGetCompressedTexImage(readtarget, level, data);
    } else if (stored > 0) {
        glGetTexImage(readtarget, level, gl.pixel, gl.type, data);
    }
    if (previous && previous != this) previous->Bind(0);
}

void OpenGL2Texture::Bind(int slot) {
    if (slot < 0 || slot >= MaxUnits) ::engine::Debug::Error("Texture unit out of range.");
    // LoadNextMipmap runs on every bind.
    LoadNextMipmap();
    GLenum gltarget = GetGLTarget();
    if (gltarget == 0) return;
    glActiveTexture(GL_TEXTURE0 + slot);
    glBindTexture(gltarget, name);
    // The texture displaced from this slot forgets its unit, so its SetFilter and HoldEdges stop
    // touching a slot it no longer holds.
    if (Texture* old = boundtextures[slot]; old && old != this) old->unit = -1;
    boundtextures[slot] = this;
    unit = slot;
    // Filter and wrap are set only for single-sample textures; with mipmaps, Smooth minification
    // blends two levels.
    if (samples == 0) {
        ApplyFilter(gltarget, filter, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        ApplyWrap(gltarget, clamp[0], clamp[1]);
    }
    // Unit 0 is left active after every bind.
    glActiveTexture(GL_TEXTURE0);
}

void OpenGL2Texture::SetFilter(int value) {
    filter = value;
    // The value is kept for the next Bind; it applies now only to a 2D texture that is bound to a
    // unit.
    if (target != Texture2D || unit < 0) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    // Unlike Bind, a filter changed in place samples the nearest level only.
    ApplyFilter(GL_TEXTURE_2D, value, mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glActiveTexture(GL_TEXTURE0);
}

void OpenGL2Texture::HoldEdges(bool hold) {
    // hold clamps both axes; a later call with false restores the stored clamp flags. Nothing
    // changes unless the texture is bound.
    if (target != Texture2D || samples != 0 || unit < 0) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    ApplyWrap(GL_TEXTURE_2D, hold || clamp[0], hold || clamp[1]);
    glActiveTexture(GL_TEXTURE0);
}

Asset* OpenGL2Texture::Copy() {
    GraphicsDriver* graphics = DriverOf(owner);
    if (!graphics) return nullptr;
    Texture* copy = graphics->CreateTexture();
    copy->path = path;
    copy->filter = filter;
    // A copy that fails to initialize is still returned, without pixels.
    if (!copy->Initialize(width, height, format, mipmaps ? Mipmaps : 0, CountFrames(), samples)) {
        return copy;
    }
    // Each frame and level passes through a temporary bank of that level's size; only face 0 is
    // copied.
    for (int frame = 0; frame < CountFrames(); ++frame) {
        for (int level = 0; level < CountMipmaps(); ++level) {
            Bank* bank = Bank::Create(GetMipmapSize(level));
            GetPixels(bank->GetData(), level, frame, 0);
            copy->SetPixels(bank->GetData(), level, frame, 0);
            bank->Release();
        }
    }
    return copy;
}

}  // namespace engine
