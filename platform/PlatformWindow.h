#pragma once

#include <deque>
#include <string>
#include <vector>

namespace engine {

// One message of the window system, already turned into what the engine's window handles.
struct PlatformMessage {
    enum Type {
        Close,
        Moved,        // x, y: new client-area position
        Sized,        // code: SizeRestored, SizeMinimized or SizeMaximized; x, y: client size
        FocusGained,
        FocusLost,
        MouseMove,    // x, y: client position
        ButtonDown,   // code: mouse button code 1 to 5
        ButtonUp,
        KeyDown,      // code: virtual-key code
        KeyUp,
    };
    static constexpr int SizeRestored = 0;
    static constexpr int SizeMinimized = 1;
    static constexpr int SizeMaximized = 2;

    Type type = Close;
    int code = 0;
    int x = 0;
    int y = 0;
};

// A top-level system window with its own pending messages. The system has one message queue for
// all windows, so the pump sorts every waiting message into the list of the window it is for and
// each window then takes only its own.
class PlatformWindow {
public:
    static constexpr int Titlebar = 1;
    static constexpr int Resizable = 2;
    static constexpr int Hidden = 32;
    static constexpr int FullScreen = 64;

    // Null when the window cannot be made. A full-screen window covers the screen in the display
    // mode width x height; the mode must have passed Display::TestMode.
    static PlatformWindow* Create(const std::string& title, int x, int y, int width, int height,
                                  int style);
    // Wraps a native window the engine did not make; it is not destroyed with this object.
    static PlatformWindow* FromNative(void* handle);
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    void Show();
    void Hide();
    void Minimize();
    void Maximize();
    void Restore();
    // Raising and focusing do nothing on a window that is not shown: the system rejects both.
    void Raise();
    void Focus();
    bool HasFocus() const;
    bool IsShown() const;
    bool IsExternal() const { return external; }

    void SetPosition(int x, int y);
    void SetSize(int width, int height);
    void GetClientSize(int& width, int& height) const;
    // The outer size adds the frame the system draws around the client area (none without one).
    void GetOuterSize(int& width, int& height) const;
    void GetPosition(int& x, int& y) const;

    bool SetFullScreen(bool on, int width, int height);

    // Hands out this window's oldest pending message, pumping the system queue first when none
    // is pending.
    bool NextMessage(PlatformMessage& message);
    // Pumps the system queue; how many messages now wait for this window.
    int CountMessages();
    // Whether a focus loss waits among this window's messages.
    bool FocusLossWaiting() const;
    // Moves every waiting system message to the pending list of the window it is for.
    static void Pump();

    void CaptureMouse(bool on);
    void WarpMouse(int x, int y);
    // The cursor position in client coordinates, asked of the system at the call.
    void GetMousePosition(int& x, int& y) const;

    // The system window's id, as found in the window field of its events.
    unsigned GetId() const;
    // A window's pixel format (multisample count) is fixed once a GL context was made on it. The
    // system fixes it when it creates the window, so a new format re-creates the still unused
    // system window; false when no such format exists or the format is already fixed otherwise.
    bool SetPixelFormat(int samples);
    int GetSamples() const { return samples; }
    void* GetNativeWindow() const { return window; }

private:
    PlatformWindow() = default;
    static void* CreateSystemWindow(const std::string& title, int x, int y, int width, int height,
                                    int style, int samples);
    bool Translate(const void* event, PlatformMessage& message);
    // Notes a key press or release; false for a release while another held key keeps its code.
    bool TrackHeldKey(int scancode, const PlatformMessage& message);

    void* window = nullptr;
    std::string title;
    int style = 0;
    int samples = 0;
    bool formatfixed = false;
    bool external = false;
    std::deque<PlatformMessage> pending;
    // Physical keys held now, by scan code: two keys share one code (both shift keys, say),
    // which must stay down until the last of them is released.
    std::vector<int> heldkeys;
};

}  // namespace engine
