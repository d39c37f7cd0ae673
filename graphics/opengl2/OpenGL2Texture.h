#pragma once

#include "graphics/Texture.h"

namespace engine {

// The OpenGL 2 form of a texture: owns the GL texture object, uploads and reads back levels.
class OpenGL2Texture : public Texture {
public:
    OpenGL2Texture() = default;
    ~OpenGL2Texture() override;

    void Reset() override;
    Asset* Copy() override;
    void GetPixels(void* data, int level = 0, int frame = 0, int face = 0) override;
    void SetPixels(const void* data, int level = 0, int frame = 0, int face = 0) override;
    bool Initialize(int width, int height, int format, int flags, int frames,
                    int samples) override;
    void SetFilter(int filter) override;
    void Bind(int unit) override;
    // While bound, holds a 2D texture at its edges on both axes, or gives it its own wrap
    // modes back.
    void HoldEdges(bool hold);
    // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP; 0 (with an error line) for any other target.
    virtual unsigned int GetGLTarget();

    unsigned int name = 0;

private:
    void AddDeviceBytes(int64_t bytes);
};

}  // namespace engine
