#include "graphics/Font.h"

#include <ft2build.h>

#include "core/Bank.h"
#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/Character.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Texture.h"
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <vector>

namespace engine {

namespace {

// The characters every font renders, in loading order.
constexpr int GlyphSet[] = {97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                            111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 32,  65,
                            66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
                            80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  49,  50,  51,
                            52,  53,  54,  55,  56,  57,  48,  45,  61,  33,  64,  35,  36,  37,
                            94,  38,  42,  40,  41,  95,  43,  91,  93,  92,  123, 125, 124, 59,
                            39,  58,  34,  44,  46,  47,  60,  62,  63,  9,   96,  126};

constexpr int FirstAtlasSide = 128;
// How many em squares a glyph may span across or down; real glyphs stay within about two.
constexpr long MaxGlyphEms = 4;
// FreeType's flag for faces with vertical metrics.
constexpr long VerticalFaceFlag = 0x20;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

Font* Font::Load(const std::string& path, int size, int style, int charset, int flags) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    Driver::AssetKind kind;
    kind.name = "font";
    kind.create = [=] { return new Font(size, style, charset); };
    kind.accepts = Driver::AssetKind::Only<Font>();
    std::string suffix = "|" + String::FromNumber(size) + "|" + String::FromNumber(style) + "|" +
                         String::FromNumber(charset);
    return static_cast<Font*>(driver->LoadAsset(path, flags, kind, suffix));
}

Font* Font::Load(Stream* stream, int size, int style, int charset, int flags) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver || !stream) return nullptr;
    auto* font = new Font(size, style, charset);
    font->owner = driver;
    if (font->LoadFace(stream, flags)) return font;
    font->Release();
    return nullptr;
}

Font::Font(int size, int style, int charset) : style(style), size(size), charset(charset) {}

Font::~Font() {
    // A script may let go of the driver's font, which it got without a reference of its own: the
    // driver then draws in its default font again rather than through a freed one.
    auto* graphics = dynamic_cast<GraphicsDriver*>(owner);
    if (graphics && graphics->currentfont == this) graphics->currentfont = nullptr;
    Reset();
    if (!path.empty()) System::Print("Deleting font " + Quoted(path));
}

std::string Font::GetClassName() {
    return "Font";
}

bool Font::Reload(int flags) {
    if (path.empty()) return false;
    Reset();
    // The file name itself may hold "|": the last three pieces are the numbers.
    std::vector<std::string> pieces = String::Split(path, "|");
    if (pieces.size() < 4) return false;
    std::string numbers[3];
    for (int i = 2; i >= 0; i--) {
        numbers[i] = pieces.back();
        pieces.pop_back();
    }
    std::string file = pieces[0];
    for (size_t i = 1; i < pieces.size(); i++) file += "|" + pieces[i];
    System::Print("Loading font " + Quoted(file) + " (" + numbers[0] + ", " + numbers[1] + ", " +
                  numbers[2] + ")...");
    std::string resolved = FileSystem::RealPath(file);
    Stream* stream = FileSystem::ReadFile(resolved);
    if (!stream) {
        System::Print("Failed to read file " + Quoted(resolved) + ".");
        return false;
    }
    bool result = LoadFace(stream, flags);
    stream->Release();
    return result;
}

void Font::Reset() {
    if (atlas) {
        atlas->Release();
        atlas = nullptr;
    }
    for (auto& entry : characters) delete entry.second;
    characters.clear();
}

Asset* Font::Copy() {
    auto* copy = new Font(size, style, charset);
    copy->owner = owner;
    copy->mheight = mheight;
    copy->cursorx = cursorx;
    copy->cursory = cursory;
    copy->rowbottom = rowbottom;
    copy->vertical = vertical;
    if (atlas) copy->atlas = static_cast<Texture*>(atlas->Copy());
    // A texture's copy wraps: the atlas's must clamp at its edges as the one it copies does.
    if (copy->atlas) copy->atlas->SetClampMode(true, true, false);
    for (auto& [code, character] : characters) copy->characters[code] = character->Copy();
    return copy;
}

bool Font::LoadFace(Stream* stream, int flags) {
    // The font is what follows the stream's position, as after a header the caller read: the
    // whole size read from there would run past the end, which ends the process.
    int n = std::max(0, stream->GetSize() - stream->GetPos());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        System::Print("Error: Failed to initialize FreeType library.");
        return false;
    }
    Bank* data = Bank::Create(n);
    if (n > 0) stream->Read(data->GetData(), n);
    auto fail = [&](const char* message) {
        System::Print(message);
        if (face) FT_Done_Face(face);
        face = nullptr;
        data->Release();
        FT_Done_FreeType(library);
        return false;
    };
    if (FT_New_Memory_Face(library, data->GetData(), n, 0, &face) != 0) {
        face = nullptr;
        return fail("Error: Failed to load font.");
    }
    // Points at 96 dots per inch; a width of 0 means the same as the height.
    // A size whose em square is wider than the largest atlas could never be packed, and its
    // glyphs alone would take gigabytes.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 96) != 0 ||
        face->size->metrics.y_ppem > MaxAtlasSide) {
        return fail("Error: Error setting font size.");
    }
    if (charset != English) return fail("Error: Failed to load font.");
    // Stops as soon as the glyphs cannot fit the largest atlas together.
    long long area = 0;
    for (int code : GlyphSet) {
        if (Character* character = LoadCharacter(code)) {
            area += static_cast<long long>(character->width) * character->height;
        }
        if (area > static_cast<long long>(MaxAtlasSide) * MaxAtlasSide) break;
    }
    vertical = (face->face_flags & VerticalFaceFlag) != 0;
    if (area > static_cast<long long>(MaxAtlasSide) * MaxAtlasSide || !BuildAtlas()) {
        Reset();
        return fail("Error: Failed to load font.");
    }
    FT_Done_Face(face);
    face = nullptr;
    data->Release();
    FT_Done_FreeType(library);
    return true;
}

Character* Font::LoadCharacter(int code) {
    if (!face) return nullptr;
    int bytesperpixel = style == LCD ? 3 : 1;
    FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    if (index == 0) return nullptr;
    if (FT_Load_Glyph(face, index, style == LCD ? FT_LOAD_TARGET_LCD : 0) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // A glyph many times its em square comes from a broken outline: rendered, a font of such
    // glyphs took gigabytes for its bitmaps and atlas. It counts as absent.
    const FT_Size_Metrics& em = face->size->metrics;
    const long limit = MaxGlyphEms * std::max<long>(em.x_ppem, em.y_ppem) + 16;
    if (slot->metrics.width / 64 > limit || slot->metrics.height / 64 > limit) return nullptr;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Render_Mode mode = style == Pixel ? FT_RENDER_MODE_MONO
                              : style == LCD ? FT_RENDER_MODE_LCD
                                             : FT_RENDER_MODE_NORMAL;
        if (FT_Render_Glyph(slot, mode) != 0) return nullptr;
    }
    const FT_Bitmap& source = slot->bitmap;
    int width = static_cast<int>(source.width) / bytesperpixel;
    int height = static_cast<int>(source.rows);
    int pitch = source.pitch;
    if (width > limit || height > limit) return nullptr;
    // A bitmap the font file brought itself may not be in the layout read below; such a glyph
    // counts as absent rather than being read out of bounds.
    unsigned char expected = style == Pixel ? FT_PIXEL_MODE_MONO
                             : style == LCD ? FT_PIXEL_MODE_LCD
                                            : FT_PIXEL_MODE_GRAY;
    int rowbytes = style == Pixel ? (width + 7) / 8 : width * bytesperpixel;
    if (width > 0 && height > 0 && (source.pixel_mode != expected || pitch < rowbytes)) {
        return nullptr;
    }
    if (code == 77) mheight = height;

    auto* character = new Character;
    auto existing = characters.find(code);
    if (existing != characters.end()) delete existing->second;
    characters[code] = character;
    character->code = code;
    character->bearingx = static_cast<int>(slot->metrics.horiBearingX / 64);
    character->bearingy = static_cast<int>(slot->metrics.horiBearingY / 64);
    character->width = width;
    character->height = height;
    character->advance = static_cast<int>(slot->metrics.horiAdvance / 64);
    character->bitmap = Bank::Create(width * height * bytesperpixel);
    unsigned char* pixels = character->bitmap->GetData();
    for (int i = 0; i < width; i++) {
        for (int j = 0; j < height; j++) {
            const unsigned char* row = source.buffer + j * pitch;
            switch (style) {
                case Pixel:
                    pixels[j * width + i] = (row[i / 8] & (0x80 >> (i % 8))) ? 255 : 0;
                    break;
                case LCD:
                    for (int k = 0; k < 3; k++) {
                        pixels[(j * width + i) * 3 + k] = 255 - row[3 * i + k];
                    }
                    break;
                default:
                    pixels[j * width + i] = row[i];
                    break;
            }
        }
    }
    return character;
}

bool Font::BuildAtlas() {
    int side = FirstAtlasSide;
    bool packed = false;
    while (!packed) {
        if (side > MaxAtlasSide) return false;
        packed = true;
        cursorx = 0;
        cursory = 0;
        rowbottom = 0;
        for (auto& [code, character] : characters) {
            int w = character->width;
            int h = character->height;
            if (cursorx + w > side) {
                cursorx = 0;
                cursory = rowbottom + 1;
                rowbottom = cursory;
            }
            // A glyph wider than the side grows the atlas too, rather than running past it.
            if (cursory + h > side || w > side) {
                side *= 2;
                packed = false;
                break;
            }
            character->atlasx = cursorx;
            character->atlasy = cursory;
            float s = static_cast<float>(side);
            character->texcoords =
                Vec4(static_cast<float>(cursorx) / s, static_cast<float>(cursory) / s,
                     static_cast<float>(cursorx + w) / s, static_cast<float>(cursory + h) / s);
            rowbottom = std::max(rowbottom, cursory + h);
            cursorx += w + 1;
        }
    }

    if (atlas) atlas->Release();
    atlas = Texture::Create(side, side, Texture::RGBA, 0, 1, 0);
    Debug::Assert(atlas != nullptr);
    atlas->SetFilter(style == Smooth ? Texture::Smooth : Texture::Pixel);
    // Glyphs meet the atlas's edges: a scaled glyph filtered past its edge would otherwise
    // wrap round to the glyph packed against the opposite one.
    atlas->SetClampMode(true, true, false);

    std::vector<unsigned char> block(static_cast<size_t>(side) * side * 4, 0);
    for (auto& [code, character] : characters) {
        const unsigned char* bitmap = character->bitmap->GetData();
        for (int j = 0; j < character->height; j++) {
            for (int i = 0; i < character->width; i++) {
                size_t offset =
                    (static_cast<size_t>(character->atlasy + j) * side + character->atlasx + i) * 4;
                if (style == LCD) {
                    const unsigned char* sub = bitmap + (j * character->width + i) * 3;
                    block[offset] = sub[0];
                    block[offset + 1] = sub[1];
                    block[offset + 2] = sub[2];
                    block[offset + 3] = 255;
                } else {
                    block[offset] = 255;
                    block[offset + 1] = 255;
                    block[offset + 2] = 255;
                    block[offset + 3] = bitmap[j * character->width + i];
                }
            }
        }
    }
    atlas->SetPixels(block.data(), 0, 0, 0);
    return true;
}

void Font::DrawText(const std::string& text, float x, float y, float spacing) {
    auto* graphics = dynamic_cast<GraphicsDriver*>(owner);
    // Another driver's shaders and atlas do not exist in the GL contexts of the current one.
    if (!graphics || graphics != GraphicsDriver::GetCurrent() || !atlas) return;
    if (spacing == 0.0f) spacing = 1.0f;
    float pen = 0.0f;
    atlas->Bind(0);
    graphics->BeginText(x, y, style == LCD ? 1 : 0);
    for (char byte : text) {
        int code = static_cast<signed char>(byte);
        auto found = characters.find(code);
        if (found == characters.end()) continue;
        Character* character = found->second;
        graphics->DrawGlyph(static_cast<float>(character->bearingx) + pen,
                            static_cast<float>(mheight - character->bearingy),
                            static_cast<float>(character->width),
                            static_cast<float>(character->height), character->texcoords);
        pen += static_cast<float>(character->advance) * spacing;
    }
    graphics->EndText();
}

int Font::GetTextWidth(const std::string& text) {
    // Summed wide: a long text in a large font, or a font file's huge advances, pass what an int
    // holds; the width then stays at the largest one.
    long long width = 0;
    for (char byte : text) {
        auto found = characters.find(static_cast<signed char>(byte));
        if (found != characters.end()) width += found->second->advance;
    }
    return static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX));
}

int Font::GetHeight() {
    return mheight;
}

Texture* Font::GetTexture() {
    return atlas;
}

}  // namespace engine
