#pragma once

#include <map>
#include <string>

#include "core/Asset.h"

struct FT_FaceRec_;

namespace engine {

class Character;
class Stream;
class Texture;

// A TrueType face rendered once, at one size and style, into an atlas of 96 glyphs; drawing
// text afterwards needs no FreeType. The path is the key text: the resolved file path, then
// "|" size "|" style "|" character set.
class Font : public Asset {
public:
    static constexpr int Pixel = 0;
    static constexpr int Smooth = 1;
    static constexpr int LCD = 2;
    static constexpr int English = 0;

    // The atlas never grows past this side; a font that needs more fails to load.
    static constexpr int MaxAtlasSide = 16384;

    // Cached in the current graphics driver under the lower-cased key text.
    static Font* Load(const std::string& path, int size, int style = Smooth, int charset = English,
                      int flags = 0);
    // A font of the current driver read from an open stream; not cached.
    static Font* Load(Stream* stream, int size, int style, int charset, int flags);

    Font(int size, int style, int charset);
    ~Font() override;

    std::string GetClassName() override;
    bool Reload(int flags = 0) override;
    void Reset() override;
    Asset* Copy() override;

    // Renders one glyph and keeps it under its code; null when the face has none, or only a
    // damaged one (many times its em square, or a bitmap in another layout).
    virtual Character* LoadCharacter(int code);
    // Packs every character into a new atlas, shelf by shelf with one-pixel gaps.
    virtual bool BuildAtlas();
    // The text's top edge is at y, its baseline at y + GetHeight(); spacing scales advances.
    virtual void DrawText(const std::string& text, float x, float y, float spacing);
    virtual int GetTextWidth(const std::string& text);
    // The height of "M" in pixels.
    virtual int GetHeight();
    virtual Texture* GetTexture();
    virtual bool LoadFace(Stream* stream, int flags);

    Texture* atlas = nullptr;
    // Open only while the font loads.
    FT_FaceRec_* face = nullptr;
    int mheight = 0;
    int cursorx = 0;
    int cursory = 0;
    int rowbottom = 0;
    std::map<int, Character*> characters;
    int style = 0;
    // In points at 96 dots per inch.
    int size = 0;
    // The face has vertical metrics; glyphs are still laid out horizontally.
    bool vertical = false;
    int charset = English;
};

}  // namespace engine
