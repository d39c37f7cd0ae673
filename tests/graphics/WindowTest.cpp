#include "SyntheticInput.h"
#include "TestSupport.h"

#include "core/System.h"
#include "graphics/Event.h"
#include "graphics/Key.h"
#include "graphics/Window.h"
#include "platform/Display.h"
#include "platform/PlatformWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace engine {
namespace {

using test::OnlySynthetic;
using test::PushSynthetic;

// Window state is driven by system events pushed into the queue, as the window system would
// deliver them; a window manager is not needed.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = Window::Create("input", 10, 20, 160, 120, Window::Titlebar);
        ASSERT_NE(window, nullptr);
        Settle();
        SDL_SetEventFilter(&OnlySynthetic, nullptr);
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        if (window) window->Release();
        FlushEvents();
    }

    // Takes whatever the system delivered for the new window, then starts with an empty queue.
    void Settle() {
        SDL_Delay(20);
        window->ProcessEvents();
        window->FlushKeys();
        window->FlushMouse();
        FlushEvents();
    }

    Uint32 Id() const { return window->GetHandle()->GetId(); }

    void Key(SDL_Scancode scancode, bool down, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = Id();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        PushSynthetic(event);
    }

    void Button(Uint8 button, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = Id();
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        PushSynthetic(event);
    }

    void WindowEvent(Uint8 kind, int data1 = 0, int data2 = 0, Uint32 id = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = id ? id : Id();
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        PushSynthetic(event);
    }

    void Motion(int x, int y, Uint32 id = 0) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = id ? id : Id();
        event.motion.x = x;
        event.motion.y = y;
        PushSynthetic(event);
    }

    // The pointer is shared by every window on the display, and other test processes warp it
    // too. The position is read straight after the warp, which the system has carried out by
    // then, so another warp rarely falls in between; when one does, warp again after a pause
    // that differs from try to try, so that two tests doing the same never fall into step.
    void WarpUntilSeen(const std::function<void()>& warp, int x, int y) {
        std::minstd_rand pause(std::random_device{}());
        for (int attempt = 0; attempt < 100; ++attempt) {
            warp();
            if (window->MouseX() == x && window->MouseY() == y) return;
            SDL_Delay(1 + pause() % 20);
        }
    }

    std::vector<Event> Taken() {
        std::vector<Event> events;
        while (PeekEvent()) events.push_back(WaitEvent());
        return events;
    }

    Window* window = nullptr;
};

TEST_F(WindowTest, KeyHitOncePerPressAndRepeatsIgnored) {
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, true, true);
    Key(SDL_SCANCODE_A, true);  // pressed while down: no second hit
    EXPECT_TRUE(window->KeyDown(Key::A));
    EXPECT_TRUE(window->KeyHit(Key::A));
    EXPECT_FALSE(window->KeyHit(Key::A));
    EXPECT_TRUE(window->KeyDown(Key::A));
    auto events = Taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, Event::KeyDown);
    EXPECT_EQ(events[0].data, Key::A);
    EXPECT_EQ(events[0].GetSource(), window);

    Key(SDL_SCANCODE_A, false);
    EXPECT_FALSE(window->KeyDown(Key::A));
    EXPECT_FALSE(window->KeyHit(Key::A));
    Key(SDL_SCANCODE_A, true);
    EXPECT_TRUE(window->KeyHit(Key::A));
    events = Taken();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, Event::KeyUp);
    EXPECT_EQ(events[1].id, Event::KeyDown);

    // Flushing forgets the held key; its next auto-repeat is a press again, and only that one.
    window->FlushKeys();
    EXPECT_FALSE(window->KeyDown(Key::A));
    Key(SDL_SCANCODE_A, true, true);
    Key(SDL_SCANCODE_A, true, true);
    EXPECT_TRUE(window->KeyDown(Key::A));
    EXPECT_TRUE(window->KeyHit(Key::A));
    EXPECT_FALSE(window->KeyHit(Key::A));
    events = Taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, Event::KeyDown);
}

TEST_F(WindowTest, BothControlKeysReadAsOne) {
    Key(SDL_SCANCODE_RCTRL, true);
    EXPECT_TRUE(window->KeyDown(Key::ControlKey));
    EXPECT_TRUE(window->KeyHit(Key::RControlKey));
    Key(SDL_SCANCODE_RALT, true);
    EXPECT_TRUE(window->KeyDown(Key::Alt));
}

// Two keys that share one code: the code stays down until the last of them is released.
TEST_F(WindowTest, SharedCodeStaysDownWhileEitherKeyIsHeld) {
    struct Case {
        SDL_Scancode first, second;
        int code;
    };
    for (Case c : {Case{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, Key::Shift},
                   Case{SDL_SCANCODE_RCTRL, SDL_SCANCODE_LCTRL, Key::ControlKey},
                   Case{SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, 18},
                   Case{SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN, Key::Enter}}) {
        Key(c.first, true);
        Key(c.second, true);
        Key(c.first, false);
        EXPECT_TRUE(window->KeyDown(c.code)) << c.code;
        EXPECT_TRUE(window->KeyHit(c.code)) << c.code;
        Key(c.second, false);
        EXPECT_FALSE(window->KeyDown(c.code)) << c.code;

        // Released while the window was away: it no longer holds the code down.
        Key(c.first, true);
        WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        Key(c.second, true);
        Key(c.second, false);
        EXPECT_FALSE(window->KeyDown(c.code)) << c.code;
    }
    auto events = Taken();
    int ups = 0;
    for (const Event& event : events) ups += event.id == Event::KeyUp;
    EXPECT_EQ(ups, 8);
}

TEST_F(WindowTest, ExtraButtonIsButtonFive) {
    Button(SDL_BUTTON_X1, true);
    EXPECT_TRUE(window->MouseDown(5));
    for (int button = 1; button <= 4; ++button) {
        EXPECT_FALSE(window->MouseDown(button)) << button;
        EXPECT_FALSE(window->MouseHit(button)) << button;
    }
    EXPECT_TRUE(window->MouseHit(5));
    EXPECT_FALSE(window->MouseHit(5));
    Button(SDL_BUTTON_X1, false);
    EXPECT_FALSE(window->MouseDown(5));

    struct Case {
        Uint8 button;
        int code;
    };
    for (Case c : {Case{SDL_BUTTON_LEFT, 1}, Case{SDL_BUTTON_RIGHT, 2},
                   Case{SDL_BUTTON_MIDDLE, 3}, Case{SDL_BUTTON_X2, 4}}) {
        Button(c.button, true);
        EXPECT_TRUE(window->MouseDown(c.code)) << c.code;
        Button(c.button, false);
    }
    window->ProcessEvents();
    auto events = Taken();
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0].id, Event::MouseDown);
    EXPECT_EQ(events[0].data, 5);
    EXPECT_EQ(events[1].id, Event::MouseUp);
    EXPECT_EQ(events[1].data, 5);
}

TEST_F(WindowTest, FlushMouseClearsEveryButton) {
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                         SDL_BUTTON_X2}) {
        Button(button, true);
    }
    window->ProcessEvents();
    window->FlushMouse();
    for (int button = 1; button <= 5; ++button) {
        EXPECT_FALSE(window->MouseHit(button));
        EXPECT_FALSE(window->MouseDown(button));
    }
}

TEST_F(WindowTest, FocusLossFlushesKeysAndButtons) {
    Key(SDL_SCANCODE_W, true);
    Button(SDL_BUTTON_LEFT, true);
    window->ProcessEvents();
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(window->KeyDown(Key::W));
    EXPECT_FALSE(window->KeyHit(Key::W));
    EXPECT_FALSE(window->MouseDown(1));
    EXPECT_FALSE(window->MouseHit(1));
    auto events = Taken();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().id, Event::WindowDeactivate);

    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    window->ProcessEvents();
    events = Taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, Event::WindowActivate);
    EXPECT_EQ(Window::GetCurrent(), window);
}

// Messages are handled after the fact: a gain already taken back by the time it is handled
// neither takes the focus back nor makes the window current; the events still tell both.
TEST_F(WindowTest, FocusGainTakenBackMeanwhileLeavesTheFocusWhereItIs) {
    Window* other = Window::Create("other", 200, 0, 50, 50, Window::Titlebar);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Window::GetCurrent(), other);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    window->ProcessEvents();
    EXPECT_EQ(Window::GetCurrent(), other);
    auto events = Taken();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, Event::WindowActivate);
    EXPECT_EQ(events[1].id, Event::WindowDeactivate);
    other->Release();
}

// Another program moving the focus to and fro sends messages without end; each call handles
// what was waiting and returns.
TEST_F(WindowTest, ProcessingEndsWhileMessagesKeepArriving) {
    std::atomic<bool> stop{false};
    std::atomic<int> pushed{0};
    // A thread of SDL's own: the queue fills up, and SDL keeps the error it reports per thread,
    // which it frees only for its own threads.
    auto push = [&] {
        while (!stop) {
            // A few hundred waiting at a time, as from a real program; SDL's whole queue would
            // take a loaded machine longer to handle than the watchdog waits.
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) >= 256) {
                std::this_thread::yield();
                continue;
            }
            WindowEvent(pushed % 2 ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED);
            ++pushed;
        }
    };
    SDL_Thread* storm = SDL_CreateThread(
        [](void* data) {
            (*static_cast<decltype(push)*>(data))();
            return 0;
        },
        "storm", &push);
    ASSERT_NE(storm, nullptr);
    // Without the bound the call below never returns; the watchdog ends the storm to say so.
    std::atomic<bool> returned{false}, timedout{false};
    std::thread watchdog([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!returned && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!returned) {
            timedout = true;
            stop = true;
        }
    });
    while (pushed < 100) std::this_thread::yield();
    window->ProcessEvents();
    returned = true;
    stop = true;
    SDL_WaitThread(storm, nullptr);
    watchdog.join();
    EXPECT_FALSE(timedout) << "ProcessEvents kept handling messages that arrived after it began";
    FlushEvents();
}

TEST_F(WindowTest, CodesOutOfRangeAnswerFalse) {
    for (int code : {-1, 256, 1000, -100000}) {
        EXPECT_FALSE(window->KeyDown(code)) << code;
        EXPECT_FALSE(window->KeyHit(code)) << code;
    }
    for (int button : {0, 6, -1, 255}) {
        EXPECT_FALSE(window->MouseDown(button)) << button;
        EXPECT_FALSE(window->MouseHit(button)) << button;
    }
}

TEST_F(WindowTest, CloseRequestReadsOnceAndKeepsTheWindow) {
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(window->Closed());
    EXPECT_TRUE(window->GetHandle()->IsShown());
    auto events = Taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, Event::WindowClose);
}

// The window an event callback lets go of; the callback releases it on its first event.
Window* letgo = nullptr;

void LetGo(Event*) {
    if (!letgo) return;
    Window* window = letgo;
    letgo = nullptr;
    window->Release();
}

// A callback may release the window whose pump called it: the window lives until the pump and
// the query around it are done, and the messages still waiting are handled.
TEST_F(WindowTest, EventCallbackMayReleaseTheWindow) {
    struct Case {
        const char* name;
        std::function<void(Window*)> query;
    };
    const Case cases[] = {
        {"ProcessEvents", [](Window* w) { w->ProcessEvents(); }},
        {"KeyHit", [](Window* w) { EXPECT_TRUE(w->KeyHit(Key::A)); }},
        {"KeyDown", [](Window* w) { EXPECT_TRUE(w->KeyDown(Key::A)); }},
        {"MouseHit", [](Window* w) { EXPECT_TRUE(w->MouseHit(1)); }},
        {"MouseDown", [](Window* w) { EXPECT_TRUE(w->MouseDown(1)); }},
        {"Closed", [](Window* w) { EXPECT_FALSE(w->Closed()); }},
        {"Minimized", [](Window* w) { EXPECT_FALSE(w->Minimized()); }},
        {"Maximized", [](Window* w) { EXPECT_FALSE(w->Maximized()); }},
        {"HasFocus", [](Window* w) { w->HasFocus(); }},
    };
    System::SetCallback(3, reinterpret_cast<void*>(&LetGo));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) {
            window = Window::Create("input", 10, 20, 160, 120, Window::Titlebar);
            ASSERT_NE(window, nullptr);
            Settle();
        }
        Key(SDL_SCANCODE_A, true);
        Button(SDL_BUTTON_LEFT, true);
        letgo = window;
        Window* queried = window;
        window = nullptr;
        c.query(queried);
        EXPECT_EQ(letgo, nullptr);
        // Both messages were handled; the window is gone since, and its events name no source.
        auto events = Taken();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].id, Event::KeyDown);
        EXPECT_EQ(events[1].id, Event::MouseDown);
        EXPECT_EQ(events[1].GetSource(), nullptr);
    }
    System::SetCallback(3, nullptr);
}

TEST_F(WindowTest, PositionsStaySigned) {
    WindowEvent(SDL_WINDOWEVENT_MOVED, -40, -3);
    Motion(-5, 70);
    window->ProcessEvents();
    auto events = Taken();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, Event::WindowMove);
    EXPECT_EQ(events[0].x, -40);
    EXPECT_EQ(events[0].y, -3);
    EXPECT_EQ(events[1].id, Event::MouseMove);
    EXPECT_EQ(events[1].x, -5);
    EXPECT_EQ(events[1].y, 70);
}

// A move the program makes is told like one the user makes; a layout that keeps the place
// tells none.
TEST_F(WindowTest, LayoutMoveIsTold) {
    window->SetLayout(40, 50, 160, 120);
    window->ProcessEvents();
    auto events = Taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, Event::WindowMove);
    EXPECT_EQ(events[0].x, 40);
    EXPECT_EQ(events[0].y, 50);
    window->SetLayout(40, 50, 160, 120);
    window->ProcessEvents();
    EXPECT_TRUE(Taken().empty());
}

// A place past what the system can hold stays off the screen on its own side, made or moved
// there: it neither wraps round on to the screen nor names the system's centred place.
TEST(WindowPlaceTest, FarPlacesStayOnTheirSide) {
    const struct {
        int to, expected;
    } cases[] = {{40000, 32767},   {70000, 32767},    {INT_MAX, 32767}, {0x2FFF0000, 32767},
                 {-40000, -32768}, {INT_MIN, -32768}, {-1000, -1000}};
    Window* moved = Window::Create("moved", 0, 0, 20, 20, 0);
    ASSERT_NE(moved, nullptr);
    for (const auto& c : cases) {
        int x = 0, y = 0;
        moved->SetLayout(c.to, c.to, 20, 20);
        moved->GetHandle()->GetPosition(x, y);
        EXPECT_EQ(x, c.expected) << "moved to " << c.to;
        EXPECT_EQ(y, c.expected) << "moved to " << c.to;

        Window* made = Window::Create("made", c.to, c.to, 20, 20, 0);
        ASSERT_NE(made, nullptr);
        made->GetHandle()->GetPosition(x, y);
        EXPECT_EQ(x, c.expected) << "made at " << c.to;
        EXPECT_EQ(y, c.expected) << "made at " << c.to;
        made->Release();
    }
    moved->Release();
    FlushEvents();
}

TEST_F(WindowTest, SizeMessagesSetTheFlags) {
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(window->Minimized());
    EXPECT_FALSE(window->Maximized());
    WindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
    EXPECT_TRUE(window->Maximized());
    EXPECT_FALSE(window->Minimized());
    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200);
    EXPECT_FALSE(window->Maximized());
    auto events = Taken();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].id, Event::WindowSize);
    EXPECT_EQ(events[2].x, 300);
    EXPECT_EQ(events[2].y, 200);
}

// A size message still waiting when the program minimises, maximises or restores the window is
// older than that change: it is told, but leaves the state as the program set it.
TEST_F(WindowTest, ShownStateOutlivesAnOlderSizeMessage) {
    struct Case {
        Uint8 waiting;
        void (Window::*change)();
        bool minimized;
        bool maximized;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_SIZE_CHANGED, &Window::Minimize, true, false},
        {SDL_WINDOWEVENT_SIZE_CHANGED, &Window::Maximize, false, true},
        {SDL_WINDOWEVENT_MINIMIZED, &Window::Restore, false, false},
        {SDL_WINDOWEVENT_MAXIMIZED, &Window::Restore, false, false},
    };
    for (const Case& c : cases) {
        WindowEvent(c.waiting, 160, 120);
        (window->*c.change)();
        EXPECT_EQ(window->Minimized(), c.minimized) << int(c.waiting);
        EXPECT_EQ(window->Maximized(), c.maximized) << int(c.waiting);
        auto events = Taken();
        ASSERT_EQ(events.size(), 1u) << int(c.waiting);
        EXPECT_EQ(events[0].id, Event::WindowSize);
    }
}

TEST_F(WindowTest, EachWindowTakesOnlyItsOwnMessages) {
    Window* other = Window::Create("other", 0, 0, 50, 50, 0);
    ASSERT_NE(other, nullptr);
    SDL_Delay(20);
    other->ProcessEvents();
    FlushEvents();
    WindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, other->GetHandle()->GetId());
    Key(SDL_SCANCODE_B, true);
    EXPECT_TRUE(window->KeyDown(Key::B));
    EXPECT_FALSE(window->Closed());
    EXPECT_TRUE(other->Closed());
    other->Release();
}

// Pointer moves over a window nobody reads pile up no further than the latest position of each
// run of moves; what came between them keeps its place.
TEST_F(WindowTest, UnreadWindowKeepsOnlyTheLatestPointerPosition) {
    Window* other = Window::Create("other", 0, 0, 50, 50, 0);
    ASSERT_NE(other, nullptr);
    SDL_Delay(20);
    other->ProcessEvents();
    FlushEvents();
    const Uint32 id = other->GetHandle()->GetId();
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 4000; ++i) Motion(i % 50, round, id);
        window->ProcessEvents();
    }
    EXPECT_LE(other->GetHandle()->CountMessages(), 1);

    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = id;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    PushSynthetic(click);
    Motion(3, 4, id);
    Motion(5, 6, id);
    other->ProcessEvents();
    auto events = Taken();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, Event::MouseMove);
    EXPECT_EQ(events[0].x, 3999 % 50);
    EXPECT_EQ(events[0].y, 7);
    EXPECT_EQ(events[1].id, Event::MouseDown);
    EXPECT_EQ(events[2].id, Event::MouseMove);
    EXPECT_EQ(events[2].x, 5);
    EXPECT_EQ(events[2].y, 6);
    other->Release();
}

// A new pixel format makes the system window again; what waited for the old one is not lost:
// neither what was already sorted to the window nor what the system still holds.
TEST_F(WindowTest, NewPixelFormatKeepsWaitingMessages) {
    Key(SDL_SCANCODE_A, true);
    ASSERT_TRUE(window->KeyDown(Key::A));
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    PlatformWindow::Pump();
    Key(SDL_SCANCODE_A, false);
    bool made = false;
    for (int samples = 32; samples >= 2 && !made; samples /= 2) {
        made = window->GetHandle()->SetPixelFormat(samples);
    }
    if (!made) GTEST_SKIP() << "no multisampled pixel format";
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(window->KeyDown(Key::A));
}

TEST_F(WindowTest, LayoutTextAndPointer) {
    EXPECT_EQ(window->GetClassName(), "Window");
    EXPECT_EQ(window->GetClientX(), 0);
    EXPECT_EQ(window->GetClientY(), 0);
    // Without a frame the outer size is the client size.
    EXPECT_EQ(window->GetClientWidth(), 160);
    EXPECT_EQ(window->GetClientHeight(), 120);
    EXPECT_EQ(window->Debug(), "{title=\"input\",shape=_{0,0," +
                                   std::to_string(window->GetWidth()) + "," +
                                   std::to_string(window->GetHeight()) + "}}");
    EXPECT_EQ(window->MouseZ(), 0);
    EXPECT_FALSE(window->TouchDown(0));
    EXPECT_FALSE(window->TouchHit(0));

    WarpUntilSeen([&] { window->SetMousePosition(12.7f, 30.2f, 5); }, 12, 30);
    EXPECT_EQ(window->MouseX(), 12);
    EXPECT_EQ(window->MouseY(), 30);

    window->SetLayout(30, 40, 200, 100);
    SDL_Delay(20);
    EXPECT_EQ(window->GetClientWidth(), 200);
    EXPECT_EQ(window->GetClientHeight(), 100);
}

// A point far off the screen puts the pointer at the screen's edge on that side, even one past
// the range of an int; a NaN names no point and leaves the pointer where it was.
TEST_F(WindowTest, PointerSentFarOffTheScreenStopsAtItsEdge) {
    int screenw = 0, screenh = 0, x = 0, y = 0;
    Display::GetScreenSize(screenw, screenh);
    window->GetHandle()->GetPosition(x, y);
    struct Case {
        float to;
        int expected;
    };
    for (Case c : {Case{40000, screenw - 1 - x}, Case{70000, screenw - 1 - x},
                   Case{-40000, -x}, Case{2000000, screenw - 1 - x}, Case{4e9f, screenw - 1 - x},
                   Case{-4e9f, -x}, Case{std::numeric_limits<float>::quiet_NaN(), 50}}) {
        WarpUntilSeen(
            [&] {
                window->SetMousePosition(50, 30);
                window->SetMousePosition(c.to, 30);
            },
            c.expected, 30);
        EXPECT_EQ(window->MouseX(), c.expected) << c.to;
    }
}

TEST_F(WindowTest, CursorDisplayCount) {
    window->HideMouse();
    window->HideMouse();
    window->ShowMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    window->ShowMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST(WindowCreateTest, FlagsShapeTheWindow) {
    int screenw = 0, screenh = 0;
    Display::GetScreenSize(screenw, screenh);
    ASSERT_GT(screenw, 0);

    Window* centred = Window::Create("c", 0, 0, 200, 100, Window::Center | Window::Titlebar);
    ASSERT_NE(centred, nullptr);
    SDL_Delay(20);
    int x = 0, y = 0;
    centred->GetHandle()->GetPosition(x, y);
    EXPECT_EQ(x, (screenw - 200) / 2);
    EXPECT_EQ(y, (screenh - 100) / 2);
    EXPECT_EQ(Window::GetCurrent(), centred);
    Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(centred->GetHandle()->GetNativeWindow()));
    EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    centred->Release();
    // Destroying the current window leaves no current window.
    EXPECT_EQ(Window::GetCurrent(), nullptr);

    Window* popup = Window::Create("p", 0, 0, 80, 60, Window::Resizable);
    ASSERT_NE(popup, nullptr);
    flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(popup->GetHandle()->GetNativeWindow()));
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    popup->Release();

    // A hidden window is neither shown nor made current.
    Window* hidden = Window::Create("h", 0, 0, 80, 60, Window::Hidden);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->GetHandle()->IsShown());
    EXPECT_EQ(Window::GetCurrent(), nullptr);
    hidden->Show();
    EXPECT_TRUE(hidden->GetHandle()->IsShown());
    hidden->Activate();
    EXPECT_EQ(Window::GetCurrent(), hidden);
    hidden->Hide();
    EXPECT_FALSE(hidden->GetHandle()->IsShown());
    hidden->Release();
}

// Sizes no window can have are refused, centred or not, without overflowing the centring.
TEST(WindowCreateTest, CentringRefusesImpossibleSizes) {
    for (int size : {0, -1, INT_MIN}) {
        for (int flags : {Window::Titlebar, Window::Titlebar | Window::Center}) {
            EXPECT_EQ(Window::Create("c", 0, 0, size, 100, flags), nullptr) << size << " " << flags;
            EXPECT_EQ(Window::Create("c", 0, 0, 100, size, flags), nullptr) << size << " " << flags;
        }
    }
}

TEST(WindowCreateTest, FullScreenNeedsADisplayMode) {
    int screenw = 0, screenh = 0;
    Display::GetScreenSize(screenw, screenh);
    EXPECT_EQ(Window::Create("f", 0, 0, 333, 222, Window::FullScreen), nullptr);
    Window* full = Window::Create("f", 50, 50, screenw, screenh, Window::FullScreen);
    ASSERT_NE(full, nullptr);
    int x = -1, y = -1;
    full->GetHandle()->GetPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(full->GetClientWidth(), screenw);
    // A layout in a size the screen cannot take changes nothing.
    full->SetLayout(0, 0, 333, 222);
    EXPECT_EQ(full->GetClientWidth(), screenw);

    // Losing the focus gives the display mode back and minimizes; regaining it takes the mode.
    auto* native = static_cast<SDL_Window*>(full->GetHandle()->GetNativeWindow());
    EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);
    SDL_Delay(20);
    full->ProcessEvents();
    SDL_SetEventFilter(&OnlySynthetic, nullptr);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = full->GetHandle()->GetId();
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    PushSynthetic(event);
    EXPECT_TRUE(full->Minimized());
    EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    PushSynthetic(event);
    full->ProcessEvents();
    EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);
    SDL_SetEventFilter(nullptr, nullptr);
    full->Release();
    FlushEvents();
}

TEST(WindowCreateTest, WrappedWindowIsLeftToItsMaker) {
    Display::Initialize();
    SDL_Window* native = nullptr;
    Window* wrapped = test::WrapNewNativeWindow(40, 30, native);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_TRUE(wrapped->IsExternal());

    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = wrapped->GetHandle()->GetId();
    SDL_PushEvent(&event);
    EXPECT_FALSE(wrapped->Closed());
    wrapped->Release();
    // The native window is still there and still its maker's.
    EXPECT_EQ(SDL_GetWindowFromID(SDL_GetWindowID(native)), native);
    SDL_DestroyWindow(native);
    FlushEvents();
}

}  // namespace
}  // namespace engine
