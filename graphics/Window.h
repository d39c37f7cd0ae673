#pragma once

#include "core/Object.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <array>
#include <string>

namespace engine {

class Context;
class PlatformWindow;
struct PlatformMessage;

// A top-level system window with the keyboard and mouse state its messages produce. There is no
// event loop: every input query pumps the window's pending messages first.
class Window : public Object {
public:
    static constexpr int Titlebar = 1;
    static constexpr int Resizable = 2;
    static constexpr int Center = 16;
    static constexpr int Hidden = 32;
    static constexpr int FullScreen = 64;

    // Null when the system window or the full-screen display mode cannot be made.
    static Window* Create(const std::string& title, int x = 0, int y = 0, int width = 1024,
                          int height = 768, int flags = Titlebar);
    static Window* Create();
    // Wraps a native window the engine did not make; its messages are neither pumped nor handled.
    static Window* CreateFromHandle(void* handle);
    static Window* GetCurrent();

    ~Window() override;

    std::string GetClassName() override;
    std::string Debug() override;

    virtual void Show();
    virtual void Hide();
    virtual int GetClientX();
    virtual int GetClientY();
    virtual int GetWidth();
    virtual int GetHeight();
    virtual int GetClientWidth();
    virtual int GetClientHeight();
    virtual void SetLayout(int x, int y, int width, int height);
    virtual void Minimize();
    virtual void Maximize();
    virtual void Restore();
    virtual bool Minimized();
    virtual bool Maximized();
    virtual bool Closed();
    virtual bool HasFocus();
    virtual void Activate();
    // Codes outside 0 to 255 (keys) or 1 to 5 (buttons) answer false and touch nothing.
    virtual bool KeyDown(int code);
    virtual bool KeyHit(int code);
    virtual void FlushKeys();
    virtual void HideMouse();
    virtual void ShowMouse();
    virtual void SetMousePosition(float x, float y, float z);
    virtual void SetMousePosition(float x, float y);
    // MouseX, MouseY and 0.
    virtual Vec3 GetMousePosition();
    virtual bool MouseDown(int button);
    virtual bool MouseHit(int button);
    virtual int MouseX();
    virtual int MouseY();
    virtual int MouseZ();
    virtual void FlushMouse();
    // There is no touch input: zeros and false.
    virtual Vec2 GetTouchPosition(int index);
    virtual bool TouchDown(int index);
    virtual bool TouchHit(int index);

    // The pump: hands every pending message of this window to the window procedure.
    void ProcessEvents();

    PlatformWindow* GetHandle() const { return handle; }
    Context* GetContext() const { return context; }
    // Only Context::Create and the context's destruction set this.
    void SetContext(Context* value) { context = value; }
    int GetFlags() const { return flags; }
    bool IsExternal() const { return external; }

private:
    Window() = default;
    void Handle(const PlatformMessage& message);
    void RestoreDisplayMode();
    // Handles what waits for the window before a change of its shown state, unless called from
    // that handling.
    void HandleOlderMessages();

    PlatformWindow* handle = nullptr;
    // The display mode requested for full screen; width and height are set when it is set.
    int modewidth = 0;
    int modeheight = 0;
    int flags = 0;
    bool minimized = false;
    bool maximized = false;
    bool closed = false;
    // True while the window handles its own messages.
    bool handling = false;
    std::array<bool, 256> keydown{};
    std::array<bool, 256> keyhit{};
    // Indexed by button code 1 to 5; slot 0 is unused.
    std::array<bool, 6> mousedown{};
    std::array<bool, 6> mousehit{};
    bool external = false;
    std::string title;
    Context* context = nullptr;
};

}  // namespace engine
