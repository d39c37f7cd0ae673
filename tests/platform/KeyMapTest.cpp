/*
 * Checks that KeyMap::FromScancode turns SDL scancodes into Key codes. A table pairs each named
 * physical key with its code and is checked row by row. Letters, digits, keypad digits and
 * function keys are checked as runs, by offset from their first member. A few Key constants are
 * pinned to fixed numbers, and scancodes with no entry or outside SDL's range must give 0.
 */
#include "graphics/Key.h"
#include "platform/KeyMap.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

// One expected mapping; left and right variants may share a code, as Alt, Shift and the two Enter
// keys do below.
struct KeyRow {
    SDL_Scancode scancode;
    int key;
};

// Every Key name that a keyboard key produces, with the physical key that produces it.
const KeyRow keyrows[] = {
    {SDL_SCANCODE_LALT, Key::Alt},           {SDL_SCANCODE_RALT, Key::Alt},
    {SDL_SCANCODE_BACKSPACE, Key::BackSpace}, {SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
    {SDL_SCANCODE_LCTRL, Key::ControlKey},   {SDL_SCANCODE_RCTRL, Key::RControlKey},
    {SDL_SCANCODE_DELETE, Key::Delete},      {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_END, Key::End},            {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_KP_ENTER, Key::Enter},     {SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDL_SCANCODE_HOME, Key::Home},          {SDL_SCANCODE_INSERT, Key::Insert},
    {SDL_SCANCODE_LEFT, Key::Left},          {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
    {SDL_SCANCODE_PAGEDOWN, Key::PageDown},  {SDL_SCANCODE_PAGEUP, Key::PageUp},
    {SDL_SCANCODE_RIGHT, Key::Right},        {SDL_SCANCODE_LSHIFT, Key::Shift},
    {SDL_SCANCODE_RSHIFT, Key::Shift},       {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_MINUS, Key::Subtract},     {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_UP, Key::Up},              {SDL_SCANCODE_GRAVE, Key::Tilde},
    {SDL_SCANCODE_EQUALS, Key::Equals},      {SDL_SCANCODE_LEFTBRACKET, Key::OpenBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::CloseBracket}, {SDL_SCANCODE_BACKSLASH, Key::Backslash},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon}, {SDL_SCANCODE_APOSTROPHE, Key::Quotes},
    {SDL_SCANCODE_COMMA, Key::Comma},        {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_SLASH, Key::Slash},        {SDL_SCANCODE_LGUI, Key::WindowsKey},
    {SDL_SCANCODE_KP_PERIOD, Key::NumPadPeriod}, {SDL_SCANCODE_KP_DIVIDE, Key::NumPadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, Key::NumPadMultiply},
    {SDL_SCANCODE_KP_MINUS, Key::NumPadSubtract}, {SDL_SCANCODE_KP_PLUS, Key::NumPadAddition},
};

TEST(KeyMapTest, NamedKeysGetTheirVirtualKeyCodes) {
    for (const KeyRow& row : keyrows) {
        // Naming the scancode in the failure message tells which row broke.
        EXPECT_EQ(KeyMap::FromScancode(row.scancode), row.key)
            << SDL_GetScancodeName(row.scancode);
    }
}

// Each run needs both the scancodes and the Key codes to be consecutive, so SDL_SCANCODE_A + 3
// must give Key::A + 3.
TEST(KeyMapTest, RunsOfLettersDigitsAndFunctionKeys) {
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_A + i), Key::A + i);
    }
    // SDL orders its digit scancodes 1 to 9 and then 0, while Key counts from D0, so 0 is checked
    // on its own and the loop offsets by i - 1; the keypad digits follow the same order.
    EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_0), Key::D0);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_1 + i - 1), Key::D0 + i);
    }
    EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_KP_0), Key::NumPad0);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_KP_1 + i - 1), Key::NumPad0 + i);
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_F1 + i), Key::F1 + i);
    }
}

TEST(KeyMapTest, TellingRowsKeepTheirValues) {
    EXPECT_EQ(Key::Alt, 18);
    EXPECT_EQ(Key::ControlKey, 17);
    // Right Control has the same code as left Control, so the two cannot be told apart by code.
    EXPECT_EQ(Key::RControlKey, 17);
    EXPECT_EQ(Key::Subtract, 189);
    EXPECT_EQ(Key::NumPadSubtract, 109);
    EXPECT_EQ(Key::Tilde, 192);
    EXPECT_EQ(Key::WindowsKey, 91);
    EXPECT_EQ(Key::LButton, 1);
    EXPECT_EQ(Key::RButton, 2);
    EXPECT_EQ(Key::MButton, 4);
    EXPECT_EQ(Key::XButton1, 5);
    EXPECT_EQ(Key::XButton2, 6);
}

TEST(KeyMapTest, UnknownAndOutOfRangeScancodesHaveNoCode) {
    EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_UNKNOWN), 0);
    // FromScancode takes a plain int, so -1 and SDL_NUM_SCANCODES probe just past either end,
    // while SDL_SCANCODE_AUDIOPLAY lies inside the range with no mapping.
    EXPECT_EQ(KeyMap::FromScancode(-1), 0);
    EXPECT_EQ(KeyMap::FromScancode(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(KeyMap::FromScancode(SDL_SCANCODE_AUDIOPLAY), 0);
}

}  // namespace
}  // namespace engine
