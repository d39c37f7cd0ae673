/*
 * Maps the window system's key scancodes to a second set of key codes through a lookup table built
 * on first use. Each row of the list pairs one scancode with its code, and several scancodes may
 * share a code: both Return keys give 13, and the left and right shift, control and alt keys share
 * one code each. BuildTable spreads the rows into an array indexed by scancode, and every scancode
 * without a row is left at 0. FromScancode reads that array, so 0 comes back both for unlisted
 * keys and for scancodes outside the table, and callers can treat 0 as no key.
 */
#include "platform/KeyMap.h"

#include <SDL.h>

#include <array>

namespace engine {

namespace {

// One mapping: the scancode and the code it gives; vk is held as int but must fit in an unsigned
// char, since the table stores it as one.
struct Row {
    SDL_Scancode scancode;
    int vk;
};

// Both shift, control and alt keys report the shared codes 16, 17 and 18, as the system the
// codes come from reports them in its key messages.
constexpr Row rows[] = {
    {SDL_SCANCODE_BACKSPACE, 8},     {SDL_SCANCODE_TAB, 9},          {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13},       {SDL_SCANCODE_KP_ENTER, 13},    {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RSHIFT, 16},       {SDL_SCANCODE_LCTRL, 17},       {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18},         {SDL_SCANCODE_RALT, 18},        {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20},     {SDL_SCANCODE_ESCAPE, 27},      {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},       {SDL_SCANCODE_PAGEDOWN, 34},    {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36},         {SDL_SCANCODE_LEFT, 37},        {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},        {SDL_SCANCODE_DOWN, 40},        {SDL_SCANCODE_SELECT, 41},
    {SDL_SCANCODE_EXECUTE, 43},      {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},       {SDL_SCANCODE_HELP, 47},        {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_1, 49},            {SDL_SCANCODE_2, 50},           {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52},            {SDL_SCANCODE_5, 53},           {SDL_SCANCODE_6, 54},
    {SDL_SCANCODE_7, 55},            {SDL_SCANCODE_8, 56},           {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_A, 65},            {SDL_SCANCODE_B, 66},           {SDL_SCANCODE_C, 67},
    {SDL_SCANCODE_D, 68},            {SDL_SCANCODE_E, 69},           {SDL_SCANCODE_F, 70},
    {SDL_SCANCODE_G, 71},            {SDL_SCANCODE_H, 72},           {SDL_SCANCODE_I, 73},
    {SDL_SCANCODE_J, 74},            {SDL_SCANCODE_K, 75},           {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77},            {SDL_SCANCODE_N, 78},           {SDL_SCANCODE_O, 79},
    {SDL_SCANCODE_P, 80},            {SDL_SCANCODE_Q, 81},           {SDL_SCANCODE_R, 82},
    {SDL_SCANCODE_S, 83},            {SDL_SCANCODE_T, 84},           {SDL_SCANCODE_U, 85},
    {SDL_SCANCODE_V, 86},            {SDL_SCANCODE_W, 87},           {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89},            {SDL_SCANCODE_Z, 90},           {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},         {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_SLEEP, 95},
    {SDL_SCANCODE_KP_0, 96},         {SDL_SCANCODE_KP_1, 97},        {SDL_SCANCODE_KP_2, 98},
    {SDL_SCANCODE_KP_3, 99},         {SDL_SCANCODE_KP_4, 100},       {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102},        {SDL_SCANCODE_KP_7, 103},       {SDL_SCANCODE_KP_8, 104},
    {SDL_SCANCODE_KP_9, 105},        {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},    {SDL_SCANCODE_KP_PERIOD, 110},  {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112},          {SDL_SCANCODE_F2, 113},         {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},          {SDL_SCANCODE_F5, 116},         {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},          {SDL_SCANCODE_F8, 119},         {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},         {SDL_SCANCODE_F11, 122},        {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124},         {SDL_SCANCODE_F14, 125},        {SDL_SCANCODE_F15, 126},
    {SDL_SCANCODE_F16, 127},         {SDL_SCANCODE_F17, 128},        {SDL_SCANCODE_F18, 129},
    {SDL_SCANCODE_F19, 130},         {SDL_SCANCODE_F20, 131},        {SDL_SCANCODE_F21, 132},
    {SDL_SCANCODE_F22, 133},         {SDL_SCANCODE_F23, 134},        {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_EQUALS, 187},      {SDL_SCANCODE_COMMA, 188},      {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_PERIOD, 190},      {SDL_SCANCODE_SLASH, 191},      {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},  {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222},  {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

std::array<unsigned char, SDL_NUM_SCANCODES> BuildTable() {
    // Value-initialized, so every scancode without a row maps to 0.
    std::array<unsigned char, SDL_NUM_SCANCODES> table{};
    // A scancode listed twice would keep the later row's code, since each row overwrites its slot.
    for (const Row& row : rows) table[row.scancode] = static_cast<unsigned char>(row.vk);
    return table;
}

}  // namespace

int KeyMap::FromScancode(int scancode) {
    // Built once, on the first call; a function-local static is initialized only once even when
    // several threads make that first call together.
    static const std::array<unsigned char, SDL_NUM_SCANCODES> table = BuildTable();
    // Rejects negative and too-large scancodes before indexing, giving the same 0 as an unlisted
    // key instead of reading outside the array.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return table[scancode];
}

}  // namespace engine
