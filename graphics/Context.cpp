#include "graphics/Context.h"

#include "core/Debug.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Window.h"

#include <utility>

namespace engine {

Context* Context::Create(Window* window, int multisample) {
    Debug::Assert(window != nullptr);
    if (window->GetContext()) Debug::Error("Window already has a context.");
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver || !driver->IsSupported()) return nullptr;
    Context* context = driver->CreateContext(window, multisample);
    if (context) {
        // A script may let go of the driver while the window lives; the context goes on using it.
        driver->AddRef();
        context->helddriver = driver;
        context->Enable();
    }
    window->SetContext(context);
    return context;
}

Context* Context::GetCurrent() {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    return driver ? driver->currentcontext : nullptr;
}

void Context::SetCurrent(Context* context) {
    if (context) context->Enable();
}

Context::Context() { iscontext = true; }

Context::~Context() {
    if (window && window->GetContext() == this) window->SetContext(nullptr);
    // The driver must not go on naming a context that is gone.
    if (driver && driver->currentcontext == this) driver->currentcontext = nullptr;
    if (helddriver) {
        if (driver->currentbuffer == this) driver->currentbuffer = nullptr;
        // The driver may go with this reference: the buffer part must not look at it.
        driver = nullptr;
        std::exchange(helddriver, nullptr)->Release();
    }
}

std::string Context::GetClassName() { return "Context"; }

std::string Context::Debug() { return "{window=" + Object::GetAddress(window) + "}"; }

bool Context::SetColor(Texture*, int, int) {
    Debug::Error("Can't call SetColor() for a graphics context");
}

bool Context::SetDepth(Texture*, int) {
    Debug::Error("Can't call SetDepth() for a graphics context");
}

Window* Context::GetWindow() { return window; }


}  // namespace engine
