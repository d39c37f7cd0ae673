#include "graphics/Window.h"

#include "core/ObjectHold.h"
#include "core/ScopedValue.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/Context.h"
#include "graphics/Event.h"
#include "graphics/GraphicsDriver.h"
#include "platform/Display.h"
#include "platform/PlatformWindow.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr int LargestSize = 32767;
Window* currentwindow = nullptr;
// The full-screen window that holds the changed display mode.
Window* modeowner = nullptr;

// The size of the client area that gives the window this outer size; the same size where the
// system draws no frame.
void ClientSizeFor(PlatformWindow* handle, int& width, int& height) {
    int outerw = 0, outerh = 0, clientw = 0, clienth = 0;
    handle->GetOuterSize(outerw, outerh);
    handle->GetClientSize(clientw, clienth);
    width -= outerw - clientw;
    height -= outerh - clienth;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
}
}  // namespace

Window* Window::Create(const std::string& title, int x, int y, int width, int height,
                       int flags) {
    if (flags & Center) {
        int screenw = 0, screenh = 0;
        Display::GetScreenSize(screenw, screenh);
        // Widened: a hostile size must not overflow; any half difference fits an int again.
        x = static_cast<int>((static_cast<long long>(screenw) - width) / 2);
        y = static_cast<int>((static_cast<long long>(screenh) - height) / 2);
    }
    auto* window = new Window;
    window->title = title;
    window->flags = flags;

    int style = flags & (Titlebar | Resizable | Hidden);
    if (flags & FullScreen) {
        window->modewidth = width;
        window->modeheight = height;
        if (!Display::TestMode(width, height)) {
            window->Release();
            return nullptr;
        }
        style = PlatformWindow::FullScreen;
        x = y = 0;
    }
    window->handle = PlatformWindow::Create(title, x, y, width, height, style);
    if (!window->handle) {
        window->Release();
        return nullptr;
    }
    if (flags & FullScreen) {
        modeowner = window;
    } else {
        int clientw = width, clienth = height;
        ClientSizeFor(window->handle, clientw, clienth);
        if (clientw != width || clienth != height) window->handle->SetSize(clientw, clienth);
    }
    window->Activate();
    return window;
}

Window* Window::Create() { return Create("Vantrokel", 0, 0, 1024, 768, Titlebar); }

Window* Window::CreateFromHandle(void* handle) {
    PlatformWindow* wrapped = PlatformWindow::FromNative(handle);
    if (!wrapped) return nullptr;
    auto* window = new Window;
    window->handle = wrapped;
    window->external = true;
    return window;
}

Window* Window::GetCurrent() { return currentwindow; }

Window::~Window() {
    // The window owns its context whatever the context's reference count.
    if (context) {
        Context* owned = context;
        context = nullptr;
        delete owned;
    }
    RestoreDisplayMode();
    delete handle;
    handle = nullptr;
    if (currentwindow == this) currentwindow = nullptr;
}

void Window::RestoreDisplayMode() {
    if (modeowner != this) return;
    if (handle) handle->SetFullScreen(false, 0, 0);
    modeowner = nullptr;
}

std::string Window::GetClassName() { return "Window"; }

std::string Window::Debug() {
    return "{title=\"" + title + "\",shape=_{" + String::FromNumber(GetClientX()) + "," +
           String::FromNumber(GetClientY()) + "," + String::FromNumber(GetWidth()) + "," +
           String::FromNumber(GetHeight()) + "}}";
}

void Window::Show() { handle->Show(); }
void Window::Hide() { handle->Hide(); }

int Window::GetClientX() { return 0; }
int Window::GetClientY() { return 0; }

int Window::GetWidth() {
    int width = 0, height = 0;
    handle->GetOuterSize(width, height);
    return width;
}

int Window::GetHeight() {
    int width = 0, height = 0;
    handle->GetOuterSize(width, height);
    return height;
}

int Window::GetClientWidth() {
    int width = 0, height = 0;
    handle->GetClientSize(width, height);
    return width;
}

int Window::GetClientHeight() {
    int width = 0, height = 0;
    handle->GetClientSize(width, height);
    return height;
}

void Window::SetLayout(int x, int y, int width, int height) {
    // The system keeps window sizes in 16 bits: a larger one wraps round, or ends the process.
    // Sizes below one are made one, as they always were.
    if (width > LargestSize || height > LargestSize) {
        System::Print("Error: Window size out of range.");
        return;
    }
    if (!(flags & FullScreen)) {
        handle->SetPosition(x, y);
        ClientSizeFor(handle, width, height);
        handle->SetSize(width, height);
        Restore();
        return;
    }
    if (!Display::TestMode(width, height)) return;
    modewidth = width;
    modeheight = height;
    handle->Restore();
    handle->SetPosition(0, 0);
    handle->SetSize(width, height);
    if (modeowner == this) handle->SetFullScreen(true, width, height);
    handle->Focus();
}

void Window::Minimize() {
    ObjectHold hold(this);
    HandleOlderMessages();
    handle->Minimize();
    minimized = true;
    maximized = false;
}

void Window::Maximize() {
    ObjectHold hold(this);
    HandleOlderMessages();
    handle->Maximize();
    maximized = true;
    minimized = false;
}

void Window::Restore() {
    ObjectHold hold(this);
    HandleOlderMessages();
    handle->Restore();
    minimized = false;
    maximized = false;
    handle->Focus();
}

void Window::HandleOlderMessages() {
    // A size message still waiting (the one of a layout just made, say) predates the new state
    // and, handled later, would take it back. Inside the handling the rest waits its turn.
    if (!handling) ProcessEvents();
}

bool Window::Minimized() {
    ObjectHold hold(this);
    ProcessEvents();
    return minimized;
}

bool Window::Maximized() {
    ObjectHold hold(this);
    ProcessEvents();
    return maximized;
}

bool Window::Closed() {
    ObjectHold hold(this);
    ProcessEvents();
    bool result = closed;
    closed = false;
    return result;
}

bool Window::HasFocus() {
    ObjectHold hold(this);
    ProcessEvents();
    return handle->HasFocus();
}

void Window::Activate() {
    // The system refuses to raise or focus a window that is not shown, and the driver's hidden
    // helper windows must not take over as the current window.
    if (!handle->IsShown()) return;
    handle->Raise();
    handle->Focus();
    currentwindow = this;
}

bool Window::KeyDown(int code) {
    if (code < 0 || code > 255) return false;
    ObjectHold hold(this);
    ProcessEvents();
    return keydown[code];
}

bool Window::KeyHit(int code) {
    if (code < 0 || code > 255) return false;
    ObjectHold hold(this);
    ProcessEvents();
    bool result = keyhit[code];
    keyhit[code] = false;
    return result;
}

void Window::FlushKeys() {
    keydown.fill(false);
    keyhit.fill(false);
}

void Window::HideMouse() { Display::HideCursor(); }
void Window::ShowMouse() { Display::ShowCursor(); }

void Window::SetMousePosition(float x, float y, float) { SetMousePosition(x, y); }

void Window::SetMousePosition(float x, float y) {
    // A NaN names no point. Past the range of an int, a float has no whole value to truncate to:
    // held at that range, the point stays off the screen on its own side.
    if (std::isnan(x) || std::isnan(y)) return;
    auto whole = [](float value) {
        return static_cast<int>(std::clamp(value, -2147483648.0f, 2147483520.0f));
    };
    handle->WarpMouse(whole(x), whole(y));
}

bool Window::MouseDown(int button) {
    if (button < 1 || button > 5) return false;
    ObjectHold hold(this);
    ProcessEvents();
    return mousedown[button];
}

bool Window::MouseHit(int button) {
    if (button < 1 || button > 5) return false;
    ObjectHold hold(this);
    ProcessEvents();
    bool result = mousehit[button];
    mousehit[button] = false;
    return result;
}

int Window::MouseX() {
    int x = 0, y = 0;
    handle->GetMousePosition(x, y);
    return x;
}

int Window::MouseY() {
    int x = 0, y = 0;
    handle->GetMousePosition(x, y);
    return y;
}

int Window::MouseZ() { return 0; }

Vec3 Window::GetMousePosition() {
    int x = 0, y = 0;
    handle->GetMousePosition(x, y);
    return Vec3(static_cast<float>(x), static_cast<float>(y), 0);
}

Vec2 Window::GetTouchPosition(int) { return Vec2(0, 0); }

void Window::FlushMouse() {
    mousedown.fill(false);
    mousehit.fill(false);
}

bool Window::TouchDown(int) { return false; }
bool Window::TouchHit(int) { return false; }

void Window::ProcessEvents() {
    if (external) return;
    ObjectHold hold(this);
    // Only what waits now: messages that arrive meanwhile (another program moving the focus to
    // and fro, say) wait for the next call instead of keeping this one going for ever.
    ScopedValue<bool> inside(handling, true);
    PlatformMessage message;
    for (int left = handle->CountMessages(); left > 0 && handle->NextMessage(message); --left) {
        Handle(message);
    }
}

void Window::Handle(const PlatformMessage& message) {
    switch (message.type) {
        case PlatformMessage::Close:
            closed = true;
            EmitEvent(Event(Event::WindowClose, this));
            break;
        case PlatformMessage::Moved:
            // Positions stay signed: a window left of or above the primary screen is negative.
            EmitEvent(Event(Event::WindowMove, this, 0, message.x, message.y));
            break;
        case PlatformMessage::Sized:
            if (message.code == PlatformMessage::SizeMinimized) {
                minimized = true;
                maximized = false;
                RestoreDisplayMode();
            } else if (message.code == PlatformMessage::SizeMaximized) {
                maximized = true;
                minimized = false;
            } else {
                minimized = false;
                maximized = false;
            }
            // The context drawn into keeps the viewport and 2D projection of the size it was
            // enabled at: drawing would go on in the old corner, off the window's top edge.
            if (context && !minimized && context->driver &&
                context->driver->currentbuffer == context) {
                context->Enable();
            }
            EmitEvent(Event(Event::WindowSize, this, 0, message.x, message.y));
            break;
        case PlatformMessage::FocusGained:
            // Messages are handled after the fact. A gain that a later loss already took back
            // must not take the focus and the display mode back from whoever holds them now:
            // two windows would snatch the focus from each other at every query for ever.
            if (handle->FocusLossWaiting()) {
                EmitEvent(Event(Event::WindowActivate, this));
                break;
            }
            if ((flags & FullScreen) && modeowner != this) {
                int width = 0, height = 0;
                handle->GetOuterSize(width, height);
                modewidth = width;
                modeheight = height;
                if (handle->SetFullScreen(true, width, height)) modeowner = this;
            }
            Activate();
            EmitEvent(Event(Event::WindowActivate, this));
            break;
        case PlatformMessage::FocusLost:
            FlushKeys();
            FlushMouse();
            // The system does not say who takes the focus; any loss counts as going elsewhere.
            if (modeowner == this) {
                Minimize();
                RestoreDisplayMode();
            }
            EmitEvent(Event(Event::WindowDeactivate, this));
            break;
        case PlatformMessage::MouseMove:
            EmitEvent(Event(Event::MouseMove, this, 0, message.x, message.y));
            break;
        case PlatformMessage::ButtonDown:
            handle->CaptureMouse(true);
            mousedown[message.code] = true;
            mousehit[message.code] = true;
            EmitEvent(Event(Event::MouseDown, this, message.code));
            handle->Focus();
            break;
        case PlatformMessage::ButtonUp:
            handle->CaptureMouse(false);
            mousedown[message.code] = false;
            EmitEvent(Event(Event::MouseUp, this, message.code));
            break;
        case PlatformMessage::KeyDown:
            if (keydown[message.code]) break;
            keydown[message.code] = true;
            keyhit[message.code] = true;
            EmitEvent(Event(Event::KeyDown, this, message.code));
            break;
        case PlatformMessage::KeyUp:
            keydown[message.code] = false;
            EmitEvent(Event(Event::KeyUp, this, message.code));
            break;
    }
}

}  // namespace engine
