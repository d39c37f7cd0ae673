#pragma once

#include "graphics/Buffer.h"

namespace engine {

class Context;

// A render target as a GL framebuffer object whose attachments are textures. It is made and used
// while the driver's background context is current.
class OpenGL2Buffer : public Buffer {
public:
    OpenGL2Buffer();
    ~OpenGL2Buffer() override;

    void GetPixels(unsigned char* dest, int component) override;
    void Clear(int mode) override;
    void Enable() override;
    void Disable() override;
    int GetWidth() override;
    int GetHeight() override;
    // False, keeping the previous attachment, when the new one leaves the target incomplete.
    bool SetColor(Texture* texture, int index, int face) override;
    bool SetDepth(Texture* texture, int face) override;
    virtual bool Initialize(int width, int height, int colors, bool depth, int multisample);

    unsigned int framebuffer = 0;
    // The driver's current context when the buffer was made.
    Context* creatorcontext = nullptr;

private:
    // The cube face each attachment shows: a refused attachment puts back the face that was
    // there, not the one asked for.
    int colorfaces[MaxColorTextures] = {};
    int depthface = 0;

    // Attaches the texture (or nothing) at the attachment point of the bound framebuffer.
    static void Attach(unsigned int attachment, Texture* texture, int face);
    // Leaves the background context, unbinds this framebuffer and enables the target that was
    // current before.
    void Restore(Buffer* previous);
};

}  // namespace engine
