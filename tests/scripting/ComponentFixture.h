#pragma once

#include "ScriptProbe.h"
#include "TestSupport.h"

#include "graphics/GraphicsDriver.h"
#include "scripting/Component.h"
#include "scripting/Interpreter.h"

#include <string>

namespace engine::test {

// Script component tests: a fresh script state with the probe's "note", a graphics driver
// without a device to cache the scripts in, and a folder for the scripts the tests write.
class ComponentFixture : public ::testing::Test, public ScriptProbe {
protected:
    void SetUp() override;

    static GraphicsDriver* ScriptDriver();
    // Writes the script into the folder and loads a component of it.
    Component* LoadScript(const std::string& name, const std::string& text);

    TempDir dir;
};

}  // namespace engine::test
