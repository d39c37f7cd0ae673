/*
 * Checks the engine's Font against glyphs that FreeType renders directly with the same size and
 * render mode. Load turns a TrueType file into one record per character code plus a single square
 * texture atlas. Load resolves the path and builds a cache key from the real path followed by
 * size, style and character set. It hands out a shared reference unless asked for an unmanaged
 * font or given a stream. The tests walk the font's characters map for metrics, bitmaps, atlas
 * placement, gaps and texture coordinates, and read the atlas back as pixels. Failure cases
 * compare the exact lines the loader prints.
 */
#include <ft2build.h>

#include "DataDir.h"
#include "GLTest.h"
#include "TestSupport.h"
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "graphics/Character.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Texture.h"
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

// Builds once, on the first call, the 96 codes that GlyphsMatchFreeType walks in this order; the
// face lacks only code 9, the tab, so 95 of them are found.
const std::vector<int>& GlyphSet() {
    static const std::vector<int> codes = [] {
        std::vector<int> set;
        for (int c = 97; c <= 122; c++) set.push_back(c);
        set.push_back(32);
        for (int c = 65; c <= 90; c++) set.push_back(c);
        for (int c = 49; c <= 57; c++) set.push_back(c);
        for (int c : {48, 45,  61,  33,  64, 35, 36, 37, 94, 38, 42, 40, 41, 95, 43, 91, 93,
                      92, 123, 125, 124, 59, 39, 58, 34, 44, 46, 47, 60, 62, 63, 9,  96, 126}) {
            set.push_back(c);
        }
        return set;
    }();
    return codes;
}

// One glyph as FreeType itself renders it, for comparing with what the font kept.
struct Reference {
    // False when the face maps the code to glyph index 0, and then every other field keeps its
    // default.
    bool present = false;
    long bearingx = 0;
    long bearingy = 0;
    long advance = 0;
    int width = 0;
    int height = 0;
    // Row after row, top first, width pixels per row; Pixel style bits are widened to 0 or 255 so
    // all three modes compare byte for byte with the font's bitmaps.
    std::vector<unsigned char> coverage;  // one byte per pixel, or three for LCD
};

// Opens a FreeType library and face of its own, so the reference shares no state with the font
// under test; the destructor frees the face before the library that owns it.
class FreeTypeReference {
public:
    FreeTypeReference(const std::string& file, int size, int style) : style(style) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
        // FreeType takes the character size in 26.6 fixed point, hence size * 64, at 96 dots per
        // inch, with 0 for the vertical resolution meaning the same as horizontal.
        EXPECT_EQ(FT_Set_Char_Size(face, 0, size * 64, 0, 96), 0);
    }
    ~FreeTypeReference() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    Reference Glyph(int code) {
        Reference glyph;
        FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0) return glyph;
        // LCD glyphs load with the LCD hinting target so their outlines suit LCD rendering; the
        // other styles load with default flags.
        EXPECT_EQ(FT_Load_Glyph(face, index, style == Font::LCD ? FT_LOAD_TARGET_LCD : 0), 0);
        // Pixel renders one bit per pixel, LCD three subpixel bytes per pixel, and Smooth one
        // coverage byte per pixel.
        FT_Render_Mode mode = style == Font::Pixel ? FT_RENDER_MODE_MONO
                              : style == Font::LCD ? FT_RENDER_MODE_LCD
                                                   : FT_RENDER_MODE_NORMAL;
        EXPECT_EQ(FT_Render_Glyph(face->glyph, mode), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        glyph.present = true;
        // Metrics arrive in 26.6 fixed point, and dividing by 64 truncates toward zero: a bearing
        // of -96, which is -1.5 pixels, becomes -1, and the font's values must match exactly.
        glyph.bearingx = face->glyph->metrics.horiBearingX / 64;
        glyph.bearingy = face->glyph->metrics.horiBearingY / 64;
        glyph.advance = face->glyph->metrics.horiAdvance / 64;
        int subpixels = style == Font::LCD ? 3 : 1;
        // An LCD bitmap is three bytes per pixel across, so a bitmap 30 bytes wide is 10 pixels
        // wide.
        glyph.width = static_cast<int>(bitmap.width) / subpixels;
        glyph.height = static_cast<int>(bitmap.rows);
        for (int j = 0; j < glyph.height; j++) {
            // Rows start pitch bytes apart, which can differ from the used width because of row
            // padding.
            const unsigned char* row = bitmap.buffer + j * bitmap.pitch;
            for (int i = 0; i < glyph.width * subpixels; i++) {
                if (style == Font::Pixel) {
                    // Mono rows pack eight pixels per byte, most significant bit first: pixel 10
                    // of a row is bit 5 of byte 1.
                    glyph.coverage.push_back((row[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0);
                } else {
                    glyph.coverage.push_back(row[i]);
                }
            }
        }
        return glyph;
    }

private:
    int style;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The real path of the test font; Load puts it in its cache key and messages, so expected strings
// are built from it.
std::string ArialFile() {
    return FileSystem::RealPath("Fonts/Arial.ttf");
}

// Copies level 0 of the font's atlas out at four bytes per pixel with alpha last; pixel (x, y)
// sits at (y * width + x) * 4.
std::vector<unsigned char> AtlasPixels(Font* font) {
    Texture* atlas = font->GetTexture();
    std::vector<unsigned char> pixels(static_cast<size_t>(atlas->GetWidth(0)) *
                                      atlas->GetHeight(0) * 4);
    atlas->GetPixels(pixels.data(), 0, 0, 0);
    return pixels;
}

// Runs with the GL context and driver from GLTest and holds an InDataDir for the test's lifetime,
// under which the relative font paths resolve.
class FontTest : public test::GLTest {
protected:
    test::InDataDir datadir;
};

// These two tests count their fonts at size 13. Every context loads Arial 12 for itself and keeps
// it, so at 12 a context that an earlier test of the process drew text on would hold them too.
TEST_F(FontTest, LoadsOncePerSizeStyleAndCharacterSet) {
    // Captures printed lines so the loading and deleting messages can be checked.
    test::PrintCapture capture;
    Font* font = Font::Load("Fonts/Arial.ttf", 13);
    ASSERT_NE(font, nullptr);
    std::string file = ArialFile();
    // The key is the real path, then size 13, style 1 and character set 0, the defaults this call
    // used.
    EXPECT_EQ(font->GetPath(), file + "|13|1|0");
    EXPECT_TRUE(capture.Contains("Loading font \"" + file + "\" (13, 1, 0)..."));

    // A differently spelled path with the defaults given explicitly reaches the same key, so Load
    // returns the cached font with one more reference instead of loading again.
    Font* again = Font::Load("fonts/ARIAL.ttf", 13, Font::Smooth, Font::English);
    EXPECT_EQ(again, font);
    EXPECT_EQ(font->GetRefCount(), 2);

    // Each size is its own font with its own atlas, and height grows with size.
    Font* larger = Font::Load("Fonts/Arial.ttf", 14);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger, font);
    EXPECT_NE(larger->GetTexture(), font->GetTexture());
    EXPECT_GT(larger->GetHeight(), font->GetHeight());

    // Only the style differs from the first load, yet it is a separate font, since style is part
    // of the key.
    Font* pixel = Font::Load("Fonts/Arial.ttf", 13, Font::Pixel);
    ASSERT_NE(pixel, nullptr);
    EXPECT_NE(pixel, font);

    // Releasing every reference, including the one taken through again, deletes the fonts and
    // prints their keys.
    again->Release();
    larger->Release();
    pixel->Release();
    font->Release();
    EXPECT_TRUE(capture.Contains("Deleting font \"" + file + "|13|1|0\""));
    EXPECT_TRUE(capture.Contains("Deleting font \"" + file + "|14|1|0\""));
}

TEST_F(FontTest, UnmanagedLoadsAreNotCached) {
    // Unmanaged loads skip the driver's asset cache, so two loads of the same file and size give
    // two fonts and neither can be found by its key.
    Font* first = Font::Load("Fonts/Arial.ttf", 13, Font::Smooth, Font::English, Asset::Unmanaged);
    Font* second = Font::Load("Fonts/Arial.ttf", 13, Font::Smooth, Font::English, Asset::Unmanaged);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(first->GetPath()), nullptr);
    first->Release();
    second->Release();
}

// The three numbers follow the last bars of the key: a bar in the file's own name stays there.
TEST_F(FontTest, AFileNameWithABarLoads) {
    test::TempDir dir;
    // The file name holds a bar, the character that separates the key's fields; the three numbers
    // must still be appended after the whole name.
    const std::string file = dir.File("a|b.ttf");
    std::filesystem::copy_file(ArialFile(), file);
    Font* font = Font::Load(file, 13, Font::Smooth, Font::English, Asset::Unmanaged);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetPath(), file + "|13|1|0");
    font->Release();
}

// Setting the driver's font again keeps it, when the driver's is its only reference. A script
// may let go of that font, which it got without a reference of its own: the driver is then left
// with no font, not a freed one.
TEST_F(FontTest, TheDriversFontSetAgainOrLetGoOf) {
    // Saves whatever font the driver held before, with a reference of its own, so it can be set
    // back at the end.
    Font* before = driver->currentfont;
    if (before) before->AddRef();
    Font* font = Font::Load("Fonts/Arial.ttf", 15);
    ASSERT_NE(font, nullptr);
    // After SetFont and the Release that follows, the driver's reference is the only one left.
    context->SetFont(font);
    font->Release();
    {
        test::PrintCapture capture;
        // Setting the same font again must print nothing and must not drop that last reference.
        context->SetFont(font);
        ASSERT_EQ(capture.Lines(), std::vector<std::string>{});
    }
    ASSERT_EQ(driver->currentfont, font);
    ASSERT_EQ(font->GetRefCount(), 1);
    // Releases the driver's font without going through SetFont: the font is freed and the driver
    // must then hold no font.
    font->Release();
    ASSERT_EQ(driver->currentfont, nullptr);
    // Restores the earlier font and drops the reference taken at the start.
    if (before) {
        context->SetFont(before);
        before->Release();
    }
}

struct MetricsCase {
    int size;
    int style;
};

// Runs GlyphsMatchFreeType once for each size and style pair listed in SizesAndStyles.
class FontMetricsTest : public FontTest, public ::testing::WithParamInterface<MetricsCase> {};

TEST_P(FontMetricsTest, GlyphsMatchFreeType) {
    auto [size, style] = GetParam();
    // A managed load, so at size 12 this may be a font some context already keeps.
    Font* font = Font::Load("Fonts/Arial.ttf", size, style);
    ASSERT_NE(font, nullptr);
    FreeTypeReference reference(ArialFile(), size, style);
    int present = 0;
    for (int code : GlyphSet()) {
        Reference glyph = reference.Glyph(code);
        // A code must be in the font's map exactly when FreeType has a glyph for it.
        auto found = font->characters.find(code);
        ASSERT_EQ(found != font->characters.end(), glyph.present) << "code " << code;
        if (!glyph.present) continue;
        present++;
        Character* character = found->second;
        SCOPED_TRACE("code " + std::to_string(code));
        EXPECT_EQ(character->code, code);
        EXPECT_EQ(character->bearingx, glyph.bearingx);
        EXPECT_EQ(character->bearingy, glyph.bearingy);
        EXPECT_EQ(character->advance, glyph.advance);
        EXPECT_EQ(character->width, glyph.width);
        EXPECT_EQ(character->height, glyph.height);
        ASSERT_EQ(character->bitmap->GetSize(), static_cast<int>(glyph.coverage.size()));
        for (size_t b = 0; b < glyph.coverage.size(); b++) {
            // The font keeps LCD coverage inverted, so a FreeType byte of 40 is expected as 215;
            // the other styles keep bytes as rendered.
            int expected = style == Font::LCD ? 255 - glyph.coverage[b] : glyph.coverage[b];
            ASSERT_EQ(character->bitmap->PeekByte(static_cast<int>(b)), expected) << "byte " << b;
        }
        // The font's height must equal the rendered height of the glyph with code 77.
        if (code == 77) {
            EXPECT_EQ(font->GetHeight(), glyph.height);
        }
    }
    // Liberation Sans has every character of the set but the tab.
    EXPECT_EQ(present, 95);
    EXPECT_EQ(font->characters.count(9), 0u);
    // A smooth space is empty; the other modes give it a blank column or two.
    if (style == Font::Smooth) {
        EXPECT_EQ(font->characters.at(32)->width, 0);
    }
    font->Release();
}

// Three styles at size 12, plus one larger smooth size and one smaller pixel size.
INSTANTIATE_TEST_SUITE_P(SizesAndStyles, FontMetricsTest,
                         ::testing::Values(MetricsCase{12, Font::Smooth},
                                           MetricsCase{12, Font::Pixel}, MetricsCase{12, Font::LCD},
                                           MetricsCase{30, Font::Smooth},
                                           MetricsCase{7, Font::Pixel}));

// At size 12 each style must fit a 128 square atlas; Smooth gets smooth filtering and the other
// two pixel filtering.
TEST_F(FontTest, AtlasHoldsEveryBitmapWithGaps) {
    for (int style : {Font::Pixel, Font::Smooth, Font::LCD}) {
        SCOPED_TRACE("style " + std::to_string(style));
        Font* font = Font::Load("Fonts/Arial.ttf", 12, style);
        ASSERT_NE(font, nullptr);
        Texture* atlas = font->GetTexture();
        int side = atlas->GetWidth(0);
        EXPECT_EQ(side, 128);
        EXPECT_EQ(atlas->GetHeight(0), side);
        EXPECT_EQ(atlas->GetFilter(), style == Font::Smooth ? Texture::Smooth : Texture::Pixel);
        std::vector<unsigned char> pixels = AtlasPixels(font);
        // covered marks glyph pixels, and owner records which code claimed each cell, glyph or
        // gap, so an overlap is reported with both codes.
        std::vector<bool> covered(static_cast<size_t>(side) * side, false);
        std::vector<int> owner(covered.size(), -1);
        for (auto& [code, character] : font->characters) {
            const Vec4& t = character->texcoords;
            // Texture coordinates are atlas pixel bounds divided by the side: a glyph at x 64 that
            // is 8 wide spans 0.5 to 0.5625.
            EXPECT_FLOAT_EQ(t.x, character->atlasx / 128.0f);
            EXPECT_FLOAT_EQ(t.y, character->atlasy / 128.0f);
            EXPECT_FLOAT_EQ(t.z, (character->atlasx + character->width) / 128.0f);
            EXPECT_FLOAT_EQ(t.w, (character->atlasy + character->height) / 128.0f);
            // The glyph and its gap column to the right and gap row below belong to it alone.
            for (int j = 0; j <= character->height; j++) {
                for (int i = 0; i <= character->width; i++) {
                    int px = character->atlasx + i;
                    int py = character->atlasy + j;
                    // Gap cells past the atlas edge are skipped, so a glyph may end against the
                    // right or bottom edge with no gap.
                    if (px >= side || py >= side) continue;
                    size_t cell = static_cast<size_t>(py) * side + px;
                    ASSERT_EQ(owner[cell], -1) << "code " << code << " meets code " << owner[cell];
                    owner[cell] = code;
                    if (i < character->width && j < character->height) {
                        covered[cell] = true;
                        const unsigned char* p = &pixels[cell * 4];
                        if (style == Font::LCD) {
                            // LCD bitmaps hold three bytes per pixel, so pixel (i, j) starts at (j
                            // * width + i) * 3; pixel (2, 1) of a glyph 5 wide starts at byte 21.
                            int b = (j * character->width + i) * 3;
                            EXPECT_EQ(p[0], character->bitmap->PeekByte(b));
                            EXPECT_EQ(p[1], character->bitmap->PeekByte(b + 1));
                            EXPECT_EQ(p[2], character->bitmap->PeekByte(b + 2));
                            EXPECT_EQ(p[3], 255);
                        } else {
                            // Smooth and Pixel glyphs are stored white, with their coverage in the
                            // alpha byte.
                            EXPECT_EQ(p[0], 255);
                            EXPECT_EQ(p[3], character->bitmap->PeekByte(j * character->width + i));
                            if (style == Font::Pixel) {
                                // Mono coverage must stay strictly 0 or 255 after the upload.
                                EXPECT_TRUE(p[3] == 0 || p[3] == 255);
                            }
                        }
                    }
                }
            }
        }
        // The space is the first glyph and takes only its gap column: the next one follows it.
        if (style == Font::Smooth) {
            const Character* space = font->characters.at(' ');
            const Character* next = font->characters.at('!');
            EXPECT_EQ(space->width, 0);
            EXPECT_EQ(next->atlasy, space->atlasy);
            EXPECT_EQ(next->atlasx, space->atlasx + 1);
        }
        // Everything outside the glyphs is transparent black.
        for (size_t cell = 0; cell < covered.size(); cell++) {
            if (covered[cell]) continue;
            // Gap cells are not marked covered, so this also requires them to be zero in all four
            // channels.
            ASSERT_EQ(pixels[cell * 4] | pixels[cell * 4 + 1] | pixels[cell * 4 + 2] |
                          pixels[cell * 4 + 3],
                      0)
                << "cell " << cell;
        }
        font->Release();
    }
}

TEST_F(FontTest, AtlasDoublesUntilEveryGlyphFits) {
    // Each pair is a size and the atlas side it needs; sides double from 128, so size 200 takes
    // four doublings to reach 2048.
    for (auto [size, side] : {std::pair{12, 128}, {24, 256}, {48, 512}, {200, 2048}}) {
        Font* font = Font::Load("Fonts/Arial.ttf", size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetTexture()->GetWidth(0), side) << "size " << size;
        for (auto& [code, character] : font->characters) {
            // Every glyph must lie wholly inside the final atlas, whatever the size.
            ASSERT_LE(character->atlasx + character->width, side);
            ASSERT_LE(character->atlasy + character->height, side);
        }
        font->Release();
    }
}

// Makes one glyph far wider than tall, as a face with a very wide glyph at a large size would.
class WideGlyphFont : public Font {
public:
    // Builds the font directly at size 12, Smooth, English, bypassing Load and its cache; LoadWide
    // then supplies the face.
    explicit WideGlyphFont(int width) : Font(12, Font::Smooth, Font::English), width(width) {}
    // Only the glyph for '_' is changed after the base loader made it, to width by 2 pixels filled
    // with coverage 200, so its far end can be found in the atlas.
    Character* LoadCharacter(int code) override {
        Character* character = Font::LoadCharacter(code);
        if (character && code == '_') {
            character->width = width;
            character->height = 2;
            character->bitmap->Resize(width * 2);
            for (int b = 0; b < width * 2; b++) character->bitmap->PokeByte(b, 200);
        }
        return character;
    }
    int width;
};

// Loads Arial through LoadFace with the widened glyph.
bool LoadWide(Font* font) {
    // LoadFace is called without Load, so the font's owner is set to the current driver here
    // before it runs.
    font->owner = GraphicsDriver::GetCurrent();
    Stream* stream = FileSystem::ReadFile(ArialFile());
    EXPECT_NE(stream, nullptr);
    if (!stream) return false;
    bool loaded = font->LoadFace(stream, 0);
    stream->Release();
    return loaded;
}

// A glyph 300 pixels wide fits neither 128 nor 256, so the atlas doubles twice to 512.
TEST_F(FontTest, GlyphWiderThanTheAtlasGrowsIt) {
    auto* font = new WideGlyphFont(300);
    ASSERT_TRUE(LoadWide(font));
    int side = font->GetTexture()->GetWidth(0);
    EXPECT_EQ(side, 512);
    Character* wide = font->characters.at('_');
    EXPECT_LE(wide->atlasx + wide->width, side);
    std::vector<unsigned char> pixels = AtlasPixels(font);
    // Offset of the alpha byte of the widened glyph's last pixel: row atlasy + 1 is its second and
    // last row, column atlasx + 299 its last column; 200 there means the whole glyph was copied.
    size_t last = (static_cast<size_t>(wide->atlasy + 1) * side + wide->atlasx + 299) * 4;
    EXPECT_EQ(pixels[last + 3], 200);
    font->Release();
}

TEST_F(FontTest, AtlasLargerThanTheLimitFailsTheLoad) {
    // One pixel wider than the largest side allowed, so no doubling can fit the glyph and LoadFace
    // must fail.
    auto* font = new WideGlyphFont(Font::MaxAtlasSide + 1);
    test::PrintCapture capture;
    EXPECT_FALSE(LoadWide(font));
    // Exactly one error line, and the failed font keeps neither an atlas nor any characters.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Error: Failed to load font."});
    EXPECT_EQ(font->GetTexture(), nullptr);
    EXPECT_TRUE(font->characters.empty());
    font->Release();
}

TEST_F(FontTest, SizesOutsideWhatAnAtlasHoldsAreRefused) {
    // FreeType takes sizes below one point as one point.
    for (int size : {0, -4}) {
        // Sizes of zero and below still give a font, at most one pixel high.
        Font* tiny = Font::Load("Fonts/Arial.ttf", size);
        ASSERT_NE(tiny, nullptr) << size;
        EXPECT_LE(tiny->GetHeight(), 1) << size;
        tiny->Release();
    }
    std::string arial = ArialFile();
    // Sizes from 20000 up fail when the size is set: the loading line, the size error, then the
    // final error naming the file.
    for (int size : {20000, 100000, 2000000000}) {
        test::PrintCapture capture;
        // Load returns null here, so there is no font to release.
        EXPECT_EQ(Font::Load("Fonts/Arial.ttf", size), nullptr) << size;
        std::string numbers = "(" + std::to_string(size) + ", 1, 0)...";
        EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                       "Loading font \"" + arial + "\" " + numbers,
                                       "Error: Error setting font size.",
                                       "Error: Failed to load font \"" + arial + "\""}));
    }
}

TEST_F(FontTest, TextWidthSumsTheAdvancesOfKnownCharacters) {
    Font* font = Font::Load("Fonts/Arial.ttf", 12);
    ASSERT_NE(font, nullptr);
    // Empty text measures 0, and a byte with no entry in the map, as 0xE9 or the tab, adds
    // nothing.
    EXPECT_EQ(font->GetTextWidth(""), 0);
    EXPECT_EQ(font->GetTextWidth("\xe9"), 0);
    EXPECT_EQ(font->GetTextWidth("\t"), 0);
    int hello = 0;
    for (char c : std::string("Hello")) hello += font->characters.at(c)->advance;
    EXPECT_EQ(font->GetTextWidth("Hello"), hello);
    // An unknown byte inside a word is skipped and leaves the sum of the others unchanged.
    EXPECT_EQ(font->GetTextWidth("Hel\xe9lo"), hello);
    // Widths past what an int holds, from a long text in a huge font, stay at the largest.
    const int advance = font->characters.at('W')->advance;
    // The cached font may be shared, so the advance is restored before releasing it; three
    // advances of 1073741824 sum to 3221225472, past INT_MAX, and the width must clamp there.
    font->characters.at('W')->advance = 1 << 30;
    EXPECT_EQ(font->GetTextWidth("WWW"), INT_MAX);
    EXPECT_EQ(font->GetTextWidth(std::string(100000, 'W')), INT_MAX);
    font->characters.at('W')->advance = advance;
    font->Release();
}

// Each failing case prints the loading line, one line giving the cause and a final error, and Load
// returns null.
TEST_F(FontTest, FailuresPrintOneLineAndLeaveNothing) {
    test::TempDir dir;
    {
        std::ofstream junk(dir.File("junk.ttf"));
        junk << "this is not a font";
    }
    struct Case {
        std::string path;
        int charset;
        std::vector<std::string> lines;
    };
    std::string missing = FileSystem::RealPath(dir.File("missing.ttf"));
    std::string junk = FileSystem::RealPath(dir.File("junk.ttf"));
    std::string arial = ArialFile();
    // A missing file fails to read, a file that is not a font fails with the generic line, and
    // character set 1 fails for Arial even though the file itself loads otherwise.
    const Case cases[] = {
        {dir.File("missing.ttf"),
         0,
         {"Loading font \"" + missing + "\" (12, 1, 0)...",
          "Failed to read file \"" + missing + "\".",
          "Error: Failed to load font \"" + missing + "\""}},
        {dir.File("junk.ttf"),
         0,
         {"Loading font \"" + junk + "\" (12, 1, 0)...", "Error: Failed to load font.",
          "Error: Failed to load font \"" + junk + "\""}},
        {"Fonts/Arial.ttf",
         1,
         {"Loading font \"" + arial + "\" (12, 1, 1)...", "Error: Failed to load font.",
          "Error: Failed to load font \"" + arial + "\""}},
    };
    for (const Case& c : cases) {
        test::PrintCapture capture;
        EXPECT_EQ(Font::Load(c.path, 12, Font::Smooth, c.charset), nullptr);
        EXPECT_EQ(capture.Lines(), c.lines);
    }
    // A failed load with CreateNew still gives a cached, empty font.
    Font* empty =
        Font::Load(dir.File("missing.ttf"), 12, Font::Smooth, Font::English, Asset::CreateNew);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetTexture(), nullptr);
    EXPECT_TRUE(empty->characters.empty());
    EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(empty->GetPath()), empty);
    empty->Release();
}

TEST_F(FontTest, LoadsFromAStreamWithoutCaching) {
    Stream* stream = FileSystem::ReadFile(ArialFile());
    ASSERT_NE(stream, nullptr);
    // A stream font has an empty path, so it has no key; the stream is released right after, so
    // the font must already hold its atlas and characters.
    Font* font = Font::Load(stream, 16, Font::Smooth, Font::English, 0);
    stream->Release();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetPath(), "");
    EXPECT_NE(font->GetTexture(), nullptr);
    EXPECT_EQ(font->characters.size(), 95u);
    font->Release();
}

// A stream past its start, as after a header read by the caller, holds the font in what follows.
TEST_F(FontTest, LoadsFromAStreamWhereItStands) {
    std::ifstream file(ArialFile(), std::ios::binary);
    std::string arial((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(arial.size(), 1000u);
    const std::string header(100, 'h');
    struct Case {
        std::string bytes;
        int position;
        bool loads;
    };
    // The font begins at offset 100 after a 100 byte header; starting one byte into the font, or
    // at its end, gives no valid face and only the generic error.
    const Case cases[] = {
        {header + arial, 100, true},
        {arial, 1, false},
        {arial, static_cast<int>(arial.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Bank* bank = Bank::Create(static_cast<int>(c.bytes.size()));
        bank->Poke(0, c.bytes.data(), static_cast<int>(c.bytes.size()));
        Stream* stream = BankStream::Create(bank, true);
        stream->Seek(c.position);
        test::PrintCapture capture;
        Font* font = nullptr;
        EXPECT_ENGINE_ERROR(font = Font::Load(stream, 12, Font::Smooth, Font::English, 0), "");
        stream->Release();
        if (c.loads) {
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->characters.size(), 95u);
            font->Release();
        } else {
            EXPECT_EQ(font, nullptr);
            EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Error: Failed to load font."});
        }
    }
}

// The working folder the tests started in, before any fixture changed it.
const std::filesystem::path StartDir = std::filesystem::current_path();

// A damaged font whose outlines span hundreds of em squares: its glyphs once took gigabytes
// to render and pack. Such glyphs are left out and the rest load.
TEST_F(FontTest, GlyphsManyTimesTheirEmSquareAreLeftOut) {
    // A file the font reader's fuzzing found: its first byte chose 20 points, smooth. It lies
    // beside this test's sources, which the compiler may name from the folder the tests start in.
    const std::filesystem::path tests = (StartDir / __FILE__).parent_path().parent_path();
    // __FILE__ may be relative, so it is joined to StartDir, the folder captured before any
    // fixture changed it, and the tests folder is two levels up.
    std::ifstream file(tests / "fuzz/regressions/Font/font-glyphs-many-ems.ttf", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u);
    // The first byte chose the size and style, so it is dropped and the bank holds only the font
    // bytes that follow.
    Bank* bank = Bank::Create(static_cast<int>(bytes.size() - 1));
    bank->Poke(0, bytes.data() + 1, static_cast<int>(bytes.size() - 1));
    Stream* stream = BankStream::Create(bank, true);
    // Peak resident size is read before and after the load; ru_maxrss never drops, so the
    // difference bounds how far the load raised the peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    Font* font = Font::Load(stream, 20, Font::Smooth, Font::English, 0);
    stream->Release();
    getrusage(RUSAGE_SELF, &usage);
    // 256 * 1024 is 262144 in the units ru_maxrss reports, kilobytes on Linux, about 256 MiB.
    EXPECT_LT(usage.ru_maxrss - before, 256 * 1024);
    ASSERT_NE(font, nullptr);
    // The atlas stays within 1024 a side and every kept glyph within 124 pixels each way, so
    // oversized glyphs were dropped rather than packed.
    EXPECT_LE(font->GetTexture()->GetWidth(0), 1024);
    for (const auto& [code, character] : font->characters) {
        EXPECT_LE(character->width, 4 * 27 + 16) << code;
        EXPECT_LE(character->height, 4 * 27 + 16) << code;
    }
    font->Release();
}

TEST_F(FontTest, CopyOwnsItsAtlasAndCharacters) {
    Font* font = Font::Load("Fonts/Arial.ttf", 12);
    ASSERT_NE(font, nullptr);
    // The copy has an empty path, so it is outside the cache, and an atlas of its own holding the
    // same pixels.
    auto* copy = static_cast<Font*>(font->Copy());
    EXPECT_EQ(copy->GetPath(), "");
    EXPECT_EQ(copy->GetHeight(), font->GetHeight());
    EXPECT_EQ(copy->style, font->style);
    EXPECT_EQ(copy->size, font->size);
    ASSERT_NE(copy->GetTexture(), nullptr);
    EXPECT_NE(copy->GetTexture(), font->GetTexture());
    EXPECT_EQ(AtlasPixels(copy), AtlasPixels(font));
    ASSERT_EQ(copy->characters.size(), font->characters.size());
    // Every glyph comes whole: a copied text draws and measures as the original.
    for (auto& [code, a] : font->characters) {
        Character* b = copy->characters.at(code);
        EXPECT_NE(a, b);
        EXPECT_NE(a->bitmap, b->bitmap);
        const int fields[] = {a->code,   a->bearingx, a->bearingy, a->width,
                              a->height, a->advance,  a->atlasx,   a->atlasy};
        const int copied[] = {b->code,   b->bearingx, b->bearingy, b->width,
                              b->height, b->advance,  b->atlasx,   b->atlasy};
        EXPECT_TRUE(std::equal(std::begin(fields), std::end(fields), std::begin(copied))) << code;
        EXPECT_TRUE(b->texcoords == a->texcoords) << code;
        ASSERT_EQ(b->bitmap->GetSize(), a->bitmap->GetSize()) << code;
        const auto* from = static_cast<const unsigned char*>(a->bitmap->GetData());
        EXPECT_TRUE(std::equal(from, from + a->bitmap->GetSize(),
                               static_cast<const unsigned char*>(b->bitmap->GetData())))
            << code;
    }
    font->Release();
    copy->Release();
}

}  // namespace
}  // namespace engine
