// The 2D drawing members of Context; the render-target side of the class is in Context.cpp.
// Every member acts on the current driver and its current render target, whichever context it
// is called on.
#include "core/Debug.h"
#include "core/String.h"
#include "core/System.h"
#include "core/Time.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "scene/World.h"
#include "scripting/Interpreter.h"

namespace engine {

// Alpha is left as it was: after SetColor(1, 0, 0, 0.5) and then SetColor(0, 1, 0), the alpha is
// still 0.5.
void Context::SetColor(float r, float g, float b) {
    color.x = r;
    color.y = g;
    color.z = b;
}

void Context::SetColor(float r, float g, float b, float a) {
    color = Vec4(r, g, b, a);
}

void Context::SetColor(const Vec4& value) {
    color = value;
}

Vec4 Context::GetColor() {
    return color;
}

// The mode is stored on this context even when there is no driver, and GetBlendMode returns this
// stored value, not the driver's.
void Context::SetBlendMode(int mode) {
    blendmode = mode;
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) current->SetBlendMode(mode);
}

int Context::GetBlendMode() {
    return blendmode;
}

void Context::SetFont(Font* font) {
    Debug::Assert(font != nullptr);
    GraphicsDriver* current = GraphicsDriver::GetCurrent();
    // Returning when the font is already current matters: otherwise the release below could free
    // the very font that is about to be kept again.
    if (!current || current->currentfont == font) return;
    // The old font is released even if the new one is refused below; the driver is then left with
    // no font, and GetFont loads the default.
    if (current->currentfont) {
        current->currentfont->Release();
        current->currentfont = nullptr;
    }
    // A font made by another driver is not kept, because its atlas would not exist in this
    // driver's contexts.
    if (font->owner == current) {
        font->AddRef();
        current->currentfont = font;
    }
}

Font* Context::GetFont() {
    GraphicsDriver* current = GraphicsDriver::GetCurrent();
    if (!current) return nullptr;
    // The loaded font is stored as Load returns it, with no AddRef here. If loading fails, this
    // stays null and the next call tries again.
    if (!current->currentfont) {
        current->currentfont = Font::Load("Fonts/Arial.ttf", 12, Font::Smooth, Font::English, 0);
    }
    return current->currentfont;
}

void Context::SetShader(Shader* shader) {
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) current->SetShader(shader);
}

Shader* Context::GetShader() {
    return Shader::GetCurrent();
}

void Context::SetTranslation(float x, float y) {
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) current->SetTranslation(x, y);
}

void Context::SetRotation(float angle) {
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) current->SetRotation(angle);
}

void Context::SetScale(float x, float y) {
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) current->SetScale(x, y);
}

void Context::DrawRect(float x, float y, float width, float height, int style) {
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) {
        current->DrawRect(x, y, width, height, style);
    }
}

void Context::DrawLine(float x0, float y0, float x1, float y1, bool lastpixel) {
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) {
        current->DrawLine(x0, y0, x1, y1, lastpixel);
    }
}

void Context::Plot(float x, float y) {
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) current->Plot(x, y);
}

void Context::DrawImage(Texture* texture, float x, float y, float width, float height) {
    Debug::Assert(texture != nullptr);
    if (GraphicsDriver* current = GraphicsDriver::GetCurrent()) {
        current->DrawImage(texture, x, y, width, height);
    }
}

void Context::DrawImage(Texture* texture, float x, float y) {
    Debug::Assert(texture != nullptr);
    // The texture's size at level 0 becomes the drawn width and height.
    DrawImage(texture, x, y, static_cast<float>(texture->GetWidth(0)),
              static_cast<float>(texture->GetHeight(0)));
}

void Context::DrawText(const std::string& text, float x, float y, float spacing) {
    if (Font* font = GetFont()) font->DrawText(text, x, y, spacing);
}

void Context::DrawStats(float x, float y, bool extended) {
    // The blend mode is set before the font and world are checked, so it changes even when nothing
    // is drawn.
    SetBlendMode(Blend::Alpha);
    // The first row is cut to a whole pixel, so y = 10.7 starts at 10.
    float row = static_cast<float>(static_cast<int>(y));
    Font* font = GetFont();
    World* world = World::GetCurrent();
    if (!font || !world) return;
    // Rows are two pixels apart beyond the font height; with a height of 12, each row starts 14
    // pixels below the last.
    float step = static_cast<float>(font->GetHeight() + 2);
    auto line = [&](const std::string& text) {
        DrawText(text, x, row, 1);
        row += step;
    };
    line("FPS: " + String::FromNumber(static_cast<double>(Time::UPS(60))));
    line(String::FromNumber(world->polygons) + " polygons");
    if (!extended) return;
    line(String::FromNumber(world->batches) + " batches");
    line("Render time: " + String::FromNumber(world->rendertime));
    line("Update time: " + String::FromNumber(world->updatetime));
    // The interpreter's memory is read once and used twice: it is taken out of the process total
    // for the first figure and shown on its own in the second.
    long scriptmemory = Interpreter::GetMemoryUsage();
    line("Memory usage: " + String::FromNumber(System::GetMemoryUsage() - scriptmemory));
    line("Script memory usage: " + String::FromNumber(scriptmemory));
}

}  // namespace engine
