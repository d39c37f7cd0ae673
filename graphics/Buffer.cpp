#include "graphics/Buffer.h"

#include "core/System.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"

#include <utility>

namespace engine {

Buffer* Buffer::Create(int width, int height, int colors, bool depth, int multisample) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) {
        System::Print("No graphics driver!!!");
        return nullptr;
    }
    Buffer* buffer = driver->CreateBuffer(width, height, colors, depth, multisample);
    if (buffer) {
        // A script may let go of the driver while the target lives; the target goes on using it.
        driver->AddRef();
        buffer->helddriver = driver;
    }
    return buffer;
}

Buffer* Buffer::GetCurrent() {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    return driver ? driver->currentbuffer : nullptr;
}

void Buffer::SetCurrent(Buffer* buffer) {
    if (GraphicsDriver* driver = GraphicsDriver::GetCurrent()) driver->currentbuffer = buffer;
}

Buffer::Buffer() : driver(GraphicsDriver::GetCurrent()) {}

Buffer::~Buffer() {
    if (driver && driver->currentbuffer == this) driver->currentbuffer = nullptr;
    for (Texture*& texture : colortextures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    if (depthtexture) depthtexture->Release();
    depthtexture = nullptr;
    // Last: the driver may go with this reference.
    driver = nullptr;
    if (helddriver) std::exchange(helddriver, nullptr)->Release();
}

std::string Buffer::GetClassName() { return "Buffer"; }

void Buffer::Clear() { Clear(ClearColor | ClearDepth); }

int Buffer::CountColorTextures() {
    int count = 0;
    while (count < MaxColorTextures && colortextures[count]) ++count;
    return count;
}

void Buffer::Enable() {
    if (!driver) return;
    driver->currentbuffer = this;
    // A shader left current goes on drawing here: its projection, target size and colour must
    // be this target's, not those of the target it was enabled on.
    Shader* shader = Shader::GetCurrent();
    if (shader && shader->owner == driver) shader->Enable();
}

void Buffer::Disable() {
    if (driver) driver->currentbuffer = driver->currentcontext;
}

Texture* Buffer::GetColorTexture(int index) {
    if (index < 0 || index >= MaxColorTextures) return nullptr;
    return colortextures[index];
}

Texture* Buffer::GetDepthTexture() { return depthtexture; }

}  // namespace engine
