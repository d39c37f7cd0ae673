#include "ComponentFixture.h"

#include "graphics/opengl2/OpenGL2GraphicsDriver.h"

namespace engine::test {

void ComponentFixture::SetUp() {
    ResetScripts();
    GraphicsDriver::SetCurrent(ScriptDriver());
    Define();
}

GraphicsDriver* ComponentFixture::ScriptDriver() {
    // Never initialised: it caches assets and touches no device.
    static auto* driver = new OpenGL2GraphicsDriver;
    return driver;
}

Component* ComponentFixture::LoadScript(const std::string& name, const std::string& text) {
    Write(dir.File(name), text);
    return Component::Load(dir.File(name));
}

}  // namespace engine::test
