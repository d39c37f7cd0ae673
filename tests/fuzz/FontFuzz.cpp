// The font reader: the first byte picks size and style, the rest is read as a TrueType font
// from a memory stream and its glyphs are packed.
#include "FuzzSupport.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "graphics/Font.h"

using namespace engine;

ENGINE_FUZZ_NEEDS_GRAPHICS;

ENGINE_FUZZ_SEEDS(seeds) {
    fuzz::Bytes font = fuzz::ReadFile("Fonts/Arial.ttf");
    for (unsigned char setting : {0x01, 0x42, 0x80}) {
        fuzz::Bytes seed{setting};
        seed.insert(seed.end(), font.begin(), font.end());
        seeds.Add("arial-" + std::to_string(setting) + ".ttf", seed);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int style = data[0] % 3;
    const int points = 4 + (data[0] >> 2) % 40;
    Bank* bank = Bank::Create(static_cast<int>(size - 1));
    bank->Poke(0, data + 1, static_cast<int>(size - 1));
    BankStream* stream = BankStream::Create(bank, true);
    if (Font* font = Font::Load(stream, points, style, Font::English, 0)) font->Release();
    stream->Release();
    return 0;
}
