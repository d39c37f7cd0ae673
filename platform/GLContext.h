#pragma once

#include <cstdint>

namespace engine {

class PlatformWindow;

// A GL rendering context of the window system, always of the compatibility profile.
class GLContext {
public:
    // Sets the window's pixel format for the sample count (0 or 1: none) and makes a context on
    // it that shares its objects with share when given. The current context stays current.
    // Null when no such pixel format or context can be made.
    static GLContext* Create(PlatformWindow* window, GLContext* share, int samples);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes this context current on the given window (the one it was made for, or any window of
    // the same pixel format).
    bool MakeCurrent(PlatformWindow* window);
    bool IsCurrent() const;
    PlatformWindow* GetWindow() const { return window; }
    // The same identity CurrentIdentity gives while this context is current. No two contexts of
    // a run share one, even when the system makes a context where a released one was.
    std::uint64_t Identity() const { return identity; }

    static void ClearCurrent();
    // The live context of the identity, or NULL once it is gone.
    static GLContext* Find(std::uint64_t identity);
    // The identity of the calling thread's current context (of any GLContext), 0 without one.
    static std::uint64_t CurrentIdentity();
    // The swap interval of the current context; the system may refuse, which changes nothing.
    static void SetSwapInterval(int interval);
    static void SwapBuffers(PlatformWindow* window);

    // Makes a context current for its own lifetime, then puts back whichever was current.
    class Switch {
    public:
        explicit Switch(GLContext* context);
        ~Switch();
        Switch(const Switch&) = delete;
        Switch& operator=(const Switch&) = delete;

    private:
        void* window = nullptr;
        void* previous = nullptr;
        bool changed = false;
    };

private:
    GLContext() = default;
    void* context = nullptr;
    PlatformWindow* window = nullptr;
    std::uint64_t identity = 0;
};

}  // namespace engine
