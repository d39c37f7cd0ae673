#include "platform/PlatformWindow.h"

#include "platform/Display.h"
#include "platform/KeyMap.h"

#include <SDL.h>
#include <algorithm>
#include <climits>

#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// Pending messages go to the window whose system id they carry.
std::unordered_map<Uint32, PlatformWindow*>& Windows() {
    static std::unordered_map<Uint32, PlatformWindow*> windows;
    return windows;
}

SDL_Window* Sdl(void* window) { return static_cast<SDL_Window*>(window); }

// The system takes window places and pointer points in 16 bits: beyond that they wrap round to
// the other side, or on to the screen, and a few large values even ask for a centred window.
// Held at that range, a place off the screen stays off it on its own side.
int InSystemRange(int value) { return std::clamp(value, -32768, 32767); }

// The attributes of every window's pixel format: RGBA 8 bits each, 24 depth bits, no stencil,
// double buffered. The context is of the legacy kind, which is always the compatibility profile
// at the highest version the device has: the renderer mixes fixed-function state with shaders.
void SetPixelFormatAttributes(int samples) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples >= 2 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples >= 2 ? samples : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

int MouseButton(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        case SDL_BUTTON_X2: return 4;
        case SDL_BUTTON_X1: return 5;
        default: return 0;
    }
}

Uint32 EventWindowId(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        default: return 0;
    }
}

}  // namespace

void* PlatformWindow::CreateSystemWindow(const std::string& title, int x, int y, int width,
                                         int height, int style, int samples) {
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (style & FullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
        x = y = 0;
    } else {
        if (!(style & Titlebar)) flags |= SDL_WINDOW_BORDERLESS;
        if (style & Resizable) flags |= SDL_WINDOW_RESIZABLE;
    }
    flags |= (style & Hidden) && !(style & FullScreen) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SetPixelFormatAttributes(samples);
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), InSystemRange(x), InSystemRange(y), width, height, flags);
    if (window && (style & FullScreen)) {
        SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
        SDL_SetWindowDisplayMode(window, &mode);
    }
    return window;
}

PlatformWindow* PlatformWindow::Create(const std::string& title, int x, int y, int width,
                                       int height, int style) {
    if (!Display::Initialize() || width <= 0 || height <= 0) return nullptr;
    void* window = CreateSystemWindow(title, x, y, width, height, style, 0);
    if (!window) return nullptr;
    auto* result = new PlatformWindow;
    result->window = window;
    result->title = title;
    result->style = style;
    Windows()[SDL_GetWindowID(Sdl(window))] = result;
    return result;
}

PlatformWindow* PlatformWindow::FromNative(void* handle) {
    if (!Display::Initialize() || !handle) return nullptr;
    // Without the hint the system layer refuses GL on a window it did not make, and the wrapped
    // window could never get a drawing context.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window = SDL_CreateWindowFrom(handle);
    SDL_ResetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL);
    if (!window) return nullptr;
    auto* result = new PlatformWindow;
    result->window = window;
    result->external = true;
    return result;
}

PlatformWindow::~PlatformWindow() {
    if (!window) return;
    Windows().erase(SDL_GetWindowID(Sdl(window)));
    // For a wrapped window this drops only the system layer's record; the native window stays.
    SDL_DestroyWindow(Sdl(window));
}

void PlatformWindow::Show() { SDL_ShowWindow(Sdl(window)); }
void PlatformWindow::Hide() { SDL_HideWindow(Sdl(window)); }
void PlatformWindow::Minimize() { SDL_MinimizeWindow(Sdl(window)); }
void PlatformWindow::Maximize() { SDL_MaximizeWindow(Sdl(window)); }
void PlatformWindow::Restore() { SDL_RestoreWindow(Sdl(window)); }

void PlatformWindow::Raise() {
    if (IsShown()) SDL_RaiseWindow(Sdl(window));
}

void PlatformWindow::Focus() {
    if (IsShown()) SDL_SetWindowInputFocus(Sdl(window));
}

bool PlatformWindow::HasFocus() const {
    return (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool PlatformWindow::IsShown() const {
    Uint32 flags = SDL_GetWindowFlags(Sdl(window));
    return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_HIDDEN);
}

void PlatformWindow::SetPosition(int x, int y) {
    int oldx = 0, oldy = 0;
    GetPosition(oldx, oldy);
    SDL_SetWindowPosition(Sdl(window), InSystemRange(x), InSystemRange(y));
    if (external) return;
    // The system tells nobody of a move the program made itself; the window hears of it as of
    // any other, after what was waiting already.
    PlatformMessage message;
    message.type = PlatformMessage::Moved;
    GetPosition(message.x, message.y);
    if (message.x == oldx && message.y == oldy) return;
    Pump();
    pending.push_back(message);
}
void PlatformWindow::SetSize(int width, int height) {
    SDL_SetWindowSize(Sdl(window), width, height);
}

void PlatformWindow::GetClientSize(int& width, int& height) const {
    SDL_GetWindowSize(Sdl(window), &width, &height);
}

void PlatformWindow::GetOuterSize(int& width, int& height) const {
    GetClientSize(width, height);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(Sdl(window), &top, &left, &bottom, &right) == 0) {
        width += left + right;
        height += top + bottom;
    }
}

void PlatformWindow::GetPosition(int& x, int& y) const {
    SDL_GetWindowPosition(Sdl(window), &x, &y);
}

bool PlatformWindow::SetFullScreen(bool on, int width, int height) {
    if (!on) return SDL_SetWindowFullscreen(Sdl(window), 0) == 0;
    SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
    if (SDL_SetWindowDisplayMode(Sdl(window), &mode) != 0) return false;
    return SDL_SetWindowFullscreen(Sdl(window), SDL_WINDOW_FULLSCREEN) == 0;
}

void PlatformWindow::Pump() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_PumpEvents();
    // Only what is queued now: another thread may keep pushing, and draining until the queue
    // is empty would then never end.
    int left = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event events[64];
    int count;
    while (left > 0 && (count = SDL_PeepEvents(events, std::min(left, 64), SDL_GETEVENT,
                                               SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        left -= count;
        for (int i = 0; i < count; ++i) {
            auto found = Windows().find(EventWindowId(events[i]));
            if (found == Windows().end()) continue;
            PlatformMessage message;
            if (!found->second->Translate(&events[i], message)) continue;
            // Of a run of pointer moves only the latest position counts, as the system itself
            // reports them: a window nobody reads would otherwise keep every move it ever had.
            std::deque<PlatformMessage>& list = found->second->pending;
            if (message.type == PlatformMessage::MouseMove && !list.empty() &&
                list.back().type == PlatformMessage::MouseMove) {
                list.back() = message;
            } else {
                list.push_back(message);
            }
        }
    }
}

int PlatformWindow::CountMessages() {
    if (external) return 0;
    Pump();
    return static_cast<int>(pending.size());
}

bool PlatformWindow::FocusLossWaiting() const {
    return std::any_of(pending.begin(), pending.end(), [](const PlatformMessage& message) {
        return message.type == PlatformMessage::FocusLost;
    });
}

bool PlatformWindow::NextMessage(PlatformMessage& message) {
    if (external) return false;
    if (pending.empty()) Pump();
    if (pending.empty()) return false;
    message = pending.front();
    pending.pop_front();
    return true;
}

bool PlatformWindow::Translate(const void* data, PlatformMessage& message) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(data);
    switch (event.type) {
        case SDL_WINDOWEVENT: {
            const SDL_WindowEvent& w = event.window;
            switch (w.event) {
                case SDL_WINDOWEVENT_CLOSE: message.type = PlatformMessage::Close; return true;
                case SDL_WINDOWEVENT_MOVED:
                    message.type = PlatformMessage::Moved;
                    message.x = w.data1;
                    message.y = w.data2;
                    return true;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED: {
                    message.type = PlatformMessage::Sized;
                    Uint32 flags = SDL_GetWindowFlags(Sdl(window));
                    bool minimized = w.event == SDL_WINDOWEVENT_MINIMIZED ||
                                     (w.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                                      (flags & SDL_WINDOW_MINIMIZED));
                    bool maximized = w.event == SDL_WINDOWEVENT_MAXIMIZED ||
                                     (w.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                                      (flags & SDL_WINDOW_MAXIMIZED));
                    message.code = minimized   ? PlatformMessage::SizeMinimized
                                   : maximized ? PlatformMessage::SizeMaximized
                                               : PlatformMessage::SizeRestored;
                    if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        message.x = w.data1;
                        message.y = w.data2;
                    } else if (!minimized) {
                        GetClientSize(message.x, message.y);
                    }
                    return true;
                }
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    message.type = PlatformMessage::FocusGained;
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The window forgets every key; releases that happen away never arrive.
                    heldkeys.clear();
                    message.type = PlatformMessage::FocusLost;
                    return true;
                default: return false;
            }
        }
        case SDL_MOUSEMOTION:
            message.type = PlatformMessage::MouseMove;
            message.x = event.motion.x;
            message.y = event.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Double-clicks are plain presses here: the count is the system's business.
            message.type = event.type == SDL_MOUSEBUTTONDOWN ? PlatformMessage::ButtonDown
                                                             : PlatformMessage::ButtonUp;
            message.code = MouseButton(event.button.button);
            return message.code != 0;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat goes on to the window, which ignores a press of a key already down: a
            // key still held after FlushKeys is down again at its next repeat.
            message.type = event.type == SDL_KEYDOWN ? PlatformMessage::KeyDown
                                                     : PlatformMessage::KeyUp;
            message.code = KeyMap::FromScancode(event.key.keysym.scancode);
            if (message.code == 0) return false;
            return TrackHeldKey(event.key.keysym.scancode, message);
        default: return false;
    }
}

bool PlatformWindow::TrackHeldKey(int scancode, const PlatformMessage& message) {
    auto found = std::find(heldkeys.begin(), heldkeys.end(), scancode);
    if (message.type == PlatformMessage::KeyDown) {
        if (found == heldkeys.end()) heldkeys.push_back(scancode);
        return true;
    }
    if (found != heldkeys.end()) heldkeys.erase(found);
    return std::none_of(heldkeys.begin(), heldkeys.end(),
                        [&](int held) { return KeyMap::FromScancode(held) == message.code; });
}

void PlatformWindow::CaptureMouse(bool on) {
    // Capture needs the keyboard focus; without it the system says no and nothing changes.
    if (on && !HasFocus()) return;
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow::WarpMouse(int x, int y) {
    // A point held off the screen ends at the screen's edge on its side.
    SDL_WarpMouseInWindow(Sdl(window), InSystemRange(x), InSystemRange(y));
}

void PlatformWindow::GetMousePosition(int& x, int& y) const {
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(Sdl(window), &wx, &wy);
    // A window placed near the ends of the int range is that far from the pointer.
    auto distance = [](int a, int b) {
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) - b, INT_MIN, INT_MAX));
    };
    x = distance(gx, wx);
    y = distance(gy, wy);
}

unsigned PlatformWindow::GetId() const { return SDL_GetWindowID(Sdl(window)); }

bool PlatformWindow::SetPixelFormat(int format) {
    if (format < 2) format = 0;
    if (format == samples) {
        formatfixed = true;
        return true;
    }
    if (formatfixed || external) return false;
    int x = 0, y = 0, width = 0, height = 0;
    GetPosition(x, y);
    GetClientSize(width, height);
    int currentstyle = style;
    if (!IsShown()) currentstyle |= Hidden;
    // What the system holds for the old window is this window's still: sorted in before the old
    // id goes, it waits in the pending list with what is there already.
    Pump();
    void* replacement = CreateSystemWindow(title, x, y, width, height, currentstyle, format);
    if (!replacement) return false;
    Windows().erase(SDL_GetWindowID(Sdl(window)));
    SDL_DestroyWindow(Sdl(window));
    window = replacement;
    Windows()[SDL_GetWindowID(Sdl(window))] = this;
    samples = format;
    formatfixed = true;
    return true;
}

}  // namespace engine
