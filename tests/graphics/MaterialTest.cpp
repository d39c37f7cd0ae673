// Materials: the file's keys, texture path rules, lookup by surface name, the GL state.

#include "DataDir.h"
#include "GLTest.h"
#include "TestSupport.h"

#include "core/FileSystem.h"
#include "core/System.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace engine {
namespace {

using test::PrintCapture;
using test::TempDir;

// Exercises the material asset: how material text files set its fields, how a reload resets them,
// named user values, texture path resolution, the driver's per-path cache, Find's fallbacks from
// image names, the reference counts that setters and Copy keep, and the GL state Enable and
// Disable leave. The fixture moves into the data folder in SetUp and back in TearDown. Helpers
// write files into a temporary folder and return absolute paths that tests load and compare
// against. ExpectColor compares each component exactly, so expected values are chosen to be exact
// in float.
void ExpectColor(const Vec4& color, float r, float g, float b, float a) {
    EXPECT_EQ(color.x, r);
    EXPECT_EQ(color.y, g);
    EXPECT_EQ(color.z, b);
    EXPECT_EQ(color.w, a);
}

// The engine reads its built-in shader files relative to the working directory.
class MaterialTest : public test::GLTest {
protected:
    // The base SetUp runs first, since tests use its driver and context. The old directory is
    // saved before the change so TearDown can return to it; the assert stops the test if the data
    // folder cannot be entered.
    void SetUp() override {
        GLTest::SetUp();
        previous = FileSystem::GetCurrentDir();
        ASSERT_TRUE(FileSystem::ChangeDir(test::DataDir()));
    }
    void TearDown() override { FileSystem::ChangeDir(previous); }
    std::string previous;
    // Parent folders are created so nested names such as "Materials/Rock/rock.mat" work. Binary
    // mode writes the text byte for byte, and the returned absolute path is the one caches and
    // GetPath report.
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = FileSystem::RealPath(dir.File(name));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A small texture file at the path.
    std::string WriteTexture(const std::string& name) {
        std::string path = FileSystem::RealPath(dir.File(name));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // A 2x2 RGBA image needs 16 bytes, four per pixel, each pixel opaque red. The creation
        // reference is released once the file is saved, so the file alone carries the texture.
        Texture* texture = Texture::Create(2, 2);
        const unsigned char red[16] = {255, 0, 0, 255, 255, 0, 0, 255,
                                       255, 0, 0, 255, 255, 0, 0, 255};
        texture->SetPixels(red);
        EXPECT_TRUE(texture->Save(path));
        texture->Release();
        return path;
    }
    // The counter gives each call its own file (m0.mat, m1.mat, ...), so no two loads in one test
    // read the same text.
    Material* LoadText(const std::string& text) {
        return Material::Load(Write("m" + std::to_string(counter++) + ".mat", text),
                              Asset::Unmanaged);
    }
    TempDir dir;
    int counter = 0;
};

TEST_F(MaterialTest, EveryKeySetsItsField) {
    std::string shader = Write("s.shader", "@OpenGL2.Vertex\n#version 120\nvoid main() { gl_Position = vec4(0.0); }\n"
                                           "@OpenGL2.Fragment\n#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    WriteTexture("a.tex");
    // Both texture keys name the same file, so both slots should get the one cached texture.
    Material* material = LoadText(
        "shader=\"" + shader + "\"\n"
        "texture0=./a.tex\n"
        "texture31=./a.tex\n"
        "drawmode=2\nalwaysuseshader=1\ntexturemode=5\nalphamask=1\ndepthmask=0\n"
        "blendmode=0x3\ncastshadows=0\nzsort=1\nlightingmode=7\ndepthtest=0\n"
        "cullbackfaces=0\ndiffuse=0.5,0.25\nspecular=1,2,3,4\ncaulk=1\n");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetShader(0), nullptr);
    EXPECT_EQ(material->GetShader(0)->GetPath(), shader);
    ASSERT_NE(material->GetTexture(0), nullptr);
    EXPECT_EQ(material->GetTexture(31), material->GetTexture(0));
    EXPECT_EQ(material->drawmode, 2);
    EXPECT_TRUE(material->alwaysuseshader);
    // Any nonzero texturemode reads back as 1: the 5 written above gives 1.
    EXPECT_EQ(material->texturemode, 1);
    EXPECT_TRUE(material->alphamask);
    EXPECT_FALSE(material->GetDepthMaskMode());
    // The blend value is written in hex, so 0x3 must parse as 3.
    EXPECT_EQ(material->GetBlendMode(), 3);
    EXPECT_FALSE(material->GetShadowMode());
    EXPECT_TRUE(material->GetSortMode());
    EXPECT_EQ(material->GetLightingMode(), 7);
    EXPECT_FALSE(material->GetDepthTestMode());
    EXPECT_FALSE(material->GetBackFaceCullMode());
    // Two diffuse values are given; the last one fills the missing components, so 0.5,0.25 becomes
    // 0.5,0.25,0.25,0.25.
    ExpectColor(material->GetColor(Color::Diffuse), 0.5f, 0.25f, 0.25f, 0.25f);
    ExpectColor(material->GetColor(Color::Specular), 1, 2, 3, 4);
    EXPECT_TRUE(material->caulk);
    // A reload starts from a reset: shaders, textures, colours, blend mode and user values come
    // from the new text alone; settings a reset leaves alone keep what the old text gave them.
    material->SetFloat("speed", 2);
    // The file is truncated to a single line before Reload, so anything the reload keeps cannot
    // come from the new text.
    std::ofstream(material->GetPath(), std::ios::binary | std::ios::trunc) << "zsort=0\n";
    ASSERT_TRUE(material->Reload(0));
    EXPECT_EQ(material->GetShader(0), nullptr);
    EXPECT_EQ(material->GetTexture(0), nullptr);
    EXPECT_EQ(material->GetTexture(31), nullptr);
    EXPECT_EQ(material->GetBlendMode(), 0);
    // castshadows was 0 in the old text, and the reset brings it back to true.
    EXPECT_TRUE(material->GetShadowMode());
    ExpectColor(material->GetColor(Color::Diffuse), 1, 1, 1, 1);
    ExpectColor(material->GetColor(Color::Specular), 0, 0, 0, 0);
    EXPECT_FALSE(material->HasValue("speed"));
    EXPECT_FALSE(material->GetSortMode());
    EXPECT_EQ(material->drawmode, 2);
    EXPECT_TRUE(material->caulk);
    material->Release();
}

TEST_F(MaterialTest, AFileOfOneLineLeavesTheRestAtTheirDefaults) {
    Material* material = LoadText("diffuse=1,0,0\n");
    ASSERT_NE(material, nullptr);
    // The last given value, 0, fills alpha, so "1,0,0" gives alpha 0, not 1.
    ExpectColor(material->GetColor(), 1, 0, 0, 0);
    ExpectColor(material->GetColor(Color::Specular), 0, 0, 0, 0);
    EXPECT_EQ(material->GetBlendMode(), 0);
    // A loaded material starts in mode 0, while Create gives 2 (see the next test).
    EXPECT_EQ(material->GetMode(), 0);
    EXPECT_TRUE(material->GetShadowMode());
    EXPECT_TRUE(material->GetBackFaceCullMode());
    EXPECT_TRUE(material->GetDepthTestMode());
    EXPECT_TRUE(material->GetDepthMaskMode());
    EXPECT_FALSE(material->GetSortMode());
    EXPECT_EQ(material->GetLightingMode(), 1);
    EXPECT_EQ(material->drawmode, -1);
    EXPECT_EQ(material->GetShader(), nullptr);
    for (int slot = 0; slot < Material::TextureSlots; ++slot) EXPECT_EQ(material->GetTexture(slot), nullptr);
    material->Release();

    // A single value fills all four components. The text has no final newline, and its only line
    // is still read.
    Material* grey = LoadText("diffuse=0.5");
    ExpectColor(grey->GetColor(), 0.5f, 0.5f, 0.5f, 0.5f);
    grey->Release();
}

TEST_F(MaterialTest, TheModeIsKeptAsGivenUntilAReset) {
    Material* material = Material::Create();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetMode(), 2);
    // Out-of-range values such as 9 and -1 are stored unchecked and read back unchanged.
    for (int mode : {0, 1, 9, -1}) {
        material->SetMode(mode);
        EXPECT_EQ(material->GetMode(), mode);
    }
    material->SetMode(5);
    material->Reset();
    EXPECT_EQ(material->GetMode(), 0);
    material->Release();
}

TEST_F(MaterialTest, LinesThatMatchNothingChangeNothingSilently) {
    PrintCapture capture;
    // The blank line, the line with no "=", the unknown key, texture32 (one past the last slot)
    // and texture01 are all dropped without a printed warning.
    Material* material = LoadText(
        "  \n"
        "no equals sign\n"
        "unknown=5\n"
        "texture32=./a.tex\n"
        "texture01=./a.tex\n"
        "BLENDMODE = 2\n"
        "depthtest=0=1\n");
    ASSERT_NE(material, nullptr);
    // The capitals match after lower-casing; the text between two "=" is the value.
    EXPECT_EQ(material->GetBlendMode(), 2);
    EXPECT_FALSE(material->GetDepthTestMode());
    // Only "Loading material ..." is printed, which shows none of the bad lines produced a
    // message.
    EXPECT_EQ(capture.Lines().size(), 1u);  // the loading line
    material->Release();
}

TEST_F(MaterialTest, UserValuesKeepTheirNameAndCount) {
    // The number of values picks the stored type: one is a float, two a Vec2, three a Vec3, four a
    // Vec4. Five match no type and store nothing.
    Material* material = LoadText(
        "user:speed=2.5\nuser:Tint=1,0.5,0.25,1\nuser:pair = 1,2\nuser:five=1,2,3,4,5\n"
        "user:dir=1,2,3\n");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetFloat("speed"), 2.5f);
    ExpectColor(material->GetVec4("Tint"), 1, 0.5f, 0.25f, 1);
    // User names are case-sensitive, so "tint" misses "Tint" and reads zero.
    EXPECT_EQ(material->GetVec4("tint").x, 0.0f);
    // Blanks before the "=" stay part of the name.
    EXPECT_TRUE(material->HasValue("pair "));
    EXPECT_EQ(material->GetVec2("pair ").y, 2.0f);
    EXPECT_EQ(material->GetVec3("dir"), Vec3(1, 2, 3));
    EXPECT_FALSE(material->HasValue("five"));
    // Reading a name that was never set stores an empty value under it.
    EXPECT_EQ(material->GetFloat("never"), 0.0f);
    EXPECT_TRUE(material->HasValue("never"));
    // "Tint" holds a Vec4, and reading it as a float gives 0 rather than its first component.
    EXPECT_EQ(material->GetFloat("Tint"), 0.0f);
    material->Release();
}

TEST_F(MaterialTest, TexturePathRules) {
    std::string cwd = FileSystem::GetCurrentDir();
    const struct {
        const char* value;
        const char* material;
        std::string expected;
    } cases[] = {
        {"\"abstract::rock.dds\"", "/data/Materials/Rock/rock.mat", "/data/Materials/Rock/rock.tex"},
        {"./grass.tex", "/data/Materials/m.mat", "/data/Materials/grass.tex"},
        {"Materials/grass.tex", "/data/Materials/m.mat", cwd + "/Materials/grass.tex"},
        {"Materials\\Sub\\grass.DDS", "/x/m.mat", cwd + "/Materials/Sub/grass.tex"},
        {"/abs/grass.tex", "/x/m.mat", "/abs/grass.tex"},
        {"a", "/x/m.mat", "a"},
        {"\"\"", "/x/m.mat", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Material::ResolveTexturePath(c.value, c.material), c.expected) << c.value;
    }
}

TEST_F(MaterialTest, TextureKeysLoadBesideTheMaterialOrFromTheWorkingDirectory) {
    WriteTexture("Materials/Rock/rock.tex");
    // The key has a leading blank and a capital letter and still matches texture0. The abstract
    // name resolves to rock.tex in the same folder.
    std::string path = Write("Materials/Rock/rock.mat", " Texture0 = \"abstract::rock.dds\"\ntexture3=missing.tex\n");
    Material* material = Material::Load(path);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetTexture(0), nullptr);
    EXPECT_EQ(material->GetTexture(0)->GetPath(), FileSystem::RealPath(dir.File("Materials/Rock/rock.tex")));
    // A texture file that is not there leaves its slot empty and does not fail the material load.
    EXPECT_EQ(material->GetTexture(3), nullptr);
    material->Release();
}

TEST_F(MaterialTest, LoadingATextureMakesANewUnnamedMaterialEachTime) {
    std::string texture = WriteTexture("plain.tex");
    Material* a = Material::Load(texture);
    Material* b = Material::Load(texture);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Loading an image as a material builds a fresh, pathless material each time. Only the texture
    // is shared through the cache, with one reference held by each material, so the count is 2.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetPath(), "");
    EXPECT_EQ(a->GetTexture(0), b->GetTexture(0));
    EXPECT_EQ(a->GetTexture(0)->GetRefCount(), 2);
    a->Release();
    b->Release();
}

TEST_F(MaterialTest, MaterialFilesAreCachedAndFailuresSayWhy) {
    std::string path = Write("cached.mat", "blendmode=1\n");
    {
        PrintCapture capture;
        Material* a = Material::Load(path);
        Material* b = Material::Load(path);
        // The second load of the same path returns the cached material, and only one "Loading"
        // line is printed.
        EXPECT_EQ(a, b);
        EXPECT_EQ(capture.Lines(),
                  std::vector<std::string>{"Loading material \"" + path + "\"..."});
        // Deletion waits for the last of the two releases; after it, the path is gone from the
        // driver's cache.
        b->Release();
        a->Release();
        EXPECT_EQ(capture.Lines().back(), "Deleting material \"" + path + "\"");
        EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(path), nullptr);
    }

    std::string missing = FileSystem::RealPath(dir.File("missing.mat"));
    PrintCapture failure;
    // A missing file prints a loading line and then an error line naming the path, and the load
    // returns null.
    EXPECT_EQ(Material::Load(missing), nullptr);
    std::vector<std::string> expected = {"Loading material \"" + missing + "\"...",
                                         "Error: Failed to load material \"" + missing + "\""};
    EXPECT_EQ(failure.Lines(), expected);
    // With CreateNew a missing file still yields an empty material; Unmanaged is passed as well.
    Material* kept = Material::Load(missing, Asset::CreateNew | Asset::Unmanaged);
    ASSERT_NE(kept, nullptr);
    kept->Release();
}

// The driver caches every kind by path: a path held as one kind and loaded as another gives an
// asset of the kind asked for, or none, never the other kind's asset.
TEST_F(MaterialTest, APathCachedAsOneKindIsNoHitForAnother) {
    std::string texture = WriteTexture("kinds/red.tex");
    std::string material = Write("kinds/red.mat", "texture0=./red.tex\n");
    // The fixture works in the data folder.
    std::string shader = "./Shaders/textured.shader";
    // A material file whose texture line names a cached material.
    std::string naming = Write("kinds/naming.mat", "texture0=./red.mat\n");
    using Load = std::function<Asset*(const std::string&)>;
    Load texturekind = [](const std::string& path) { return Texture::Load(path, 0); };
    Load shaderkind = [](const std::string& path) { return Shader::Load(path, 0); };
    Load materialkind = [](const std::string& path) { return Material::Load(path, 0); };
    // The naming material's texture0 line resolves to red.mat, which is already cached as a
    // material. The slot must hold a texture or nothing. It is referenced before the material is
    // released so that it outlives the material for the checks below.
    Load fromnaming = [&](const std::string&) -> Asset* {
        Material* loaded = Material::Load(naming, Asset::Unmanaged);
        Texture* slot = loaded->GetTexture(0);
        if (slot) slot->AddRef();
        loaded->Release();
        return slot;
    };
    struct Case {
        std::string what, path;
        Load first, second;
        std::function<bool(Asset*)> secondkind;
    };
    const Case cases[] = {
        {"material, then texture", material, materialkind, texturekind,
         [](Asset* a) { return dynamic_cast<Texture*>(a) != nullptr; }},
        {"texture, then shader", texture, texturekind, shaderkind,
         [](Asset* a) { return dynamic_cast<Shader*>(a) != nullptr; }},
        {"shader, then texture", shader, shaderkind, texturekind,
         [](Asset* a) { return dynamic_cast<Texture*>(a) != nullptr; }},
        {"material, then a texture line naming it", material, materialkind, fromnaming,
         [](Asset* a) { return dynamic_cast<Texture*>(a) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintCapture quiet;
        // Each case loads the path as the first kind, then as the second kind, while the first is
        // still cached.
        Asset* first = c.first(c.path);
        ASSERT_NE(first, nullptr);
        Asset* second = c.second(c.path);
        EXPECT_NE(second, first);
        if (second) {
            EXPECT_TRUE(c.secondkind(second));
            second->Release();
        }
        // The second load must not have taken a reference on the first asset, so its count is
        // still the single one from its own load.
        EXPECT_EQ(first->GetRefCount(), 1);
        first->Release();
    }
}

TEST_F(MaterialTest, FindTriesTheFolderTheBaseNameAndTheNameWithoutItsRole) {
    Write("Models/crate.mat", "blendmode=1\n");
    Write("Models/wall.mat", "blendmode=2\n");
    std::string models = FileSystem::RealPath(dir.File("Models"));
    // The .png extension is swapped for .mat in the same folder, so crate.png finds crate.mat.
    Material* crate = Material::Find(models + "/crate.png");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetBlendMode(), 1);
    Material* wall = Material::Find(models + "/wall_diffuse.tga");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetBlendMode(), 2);
    Material* bump = Material::Find(models + "/wallbump");
    // "wallbump" has its bump ending cut and reaches the wall material already cached, so the same
    // pointer comes back.
    EXPECT_EQ(bump, wall);
    EXPECT_EQ(Material::Find(models + "/nothing_diffuse"), nullptr);
    // Each successful Find hands out a reference, so the same material is released once for each
    // time it was found.
    bump->Release();
    wall->Release();
    crate->Release();
}

// Each ending is cut as spelled, the longer underscored form before its bare one, and only one.
TEST_F(MaterialTest, FindCutsOneRoleEndingOfEveryKind) {
    Write("Roles/wall.mat", "blendmode=2\n");
    const std::string roles = FileSystem::RealPath(dir.File("Roles"));
    // Loading wall.mat first keeps it cached, so every hit below must return this pointer.
    Material* wall = Material::Load(roles + "/wall.mat");
    ASSERT_NE(wall, nullptr);
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"wall_diffuse", true},   {"walldiffuse", true}, {"wall_diff", true},
        {"walldiff", true},       {"wall-d", true},      {"wall_dot3", true},
        {"walldot3", true},       {"wall_normal", true}, {"wall_norm", true},
        {"wallnorm", true},       {"wall_bump", true},   {"wallbump", true},
        {"wall_DIFFUSE", false},  {"wall_Bump", false},  {"wall_diff_bump", false},
        {"wall_specular", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Material* found = Material::Find(roles + "/" + c.name + ".png");
        // A hit returns a reference that is released in the same pass; a miss must be null.
        EXPECT_EQ(found, c.found ? wall : nullptr);
        if (found) found->Release();
    }
    wall->Release();
}

TEST_F(MaterialTest, FindWithoutAFolderLooksInTheWorkingDirectory) {
    Write("plain.mat", "blendmode=3\n");
    // The working directory is changed to the temporary folder so that bare names resolve there.
    // It is restored straight after the two calls.
    ASSERT_TRUE(FileSystem::ChangeDir(dir.Path()));
    Material* direct = Material::Find("plain");
    Material* cut = Material::Find("plain_norm.png");
    FileSystem::ChangeDir(previous);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->GetBlendMode(), 3);
    // With the role cut the name is looked for where a bare name lives, not at the root.
    EXPECT_EQ(cut, direct);
    cut->Release();
    direct->Release();
}

// The string is static, so the pointer it returns stays valid after the call. Its value is empty
// for every name.
const char* RedirectAll(char*) {
    static std::string answer;
    return answer.c_str();
}

std::string redirect;
// Only "any" is redirected, to the path stored in the global above; every other name gets an empty
// answer.
const char* Redirect(char* name) { return std::string(name) == "any" ? redirect.c_str() : ""; }

TEST_F(MaterialTest, FindAsksTheFileNameCallbackFirst) {
    redirect = Write("chosen.mat", "blendmode=4\n");
    // Find consults the callback set under id 4 before doing its own search.
    System::SetCallback(4, reinterpret_cast<void*>(&Redirect));
    Material* chosen = Material::Find("any");
    System::SetCallback(4, reinterpret_cast<void*>(&RedirectAll));
    // An empty answer from the callback must not find a material for "other".
    EXPECT_EQ(Material::Find("other"), nullptr);
    // The callback is cleared before any assert can return early, because it is global and would
    // otherwise reach later tests.
    System::SetCallback(4, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetBlendMode(), 4);
    chosen->Release();
}

TEST_F(MaterialTest, SettersKeepReferences) {
    Material* material = Material::Create();
    Texture* texture = Texture::Create(2, 2);
    material->SetTexture(texture, 5);
    // SetTexture takes its own reference, so the count goes from 1 to 2. Setting the same texture
    // into the same slot again adds nothing.
    EXPECT_EQ(texture->GetRefCount(), 2);
    material->SetTexture(texture, 5);
    EXPECT_EQ(texture->GetRefCount(), 2);
    // Valid slots run from 0 to 31, so 32 and -1 both report the range error.
    EXPECT_ENGINE_ERROR(material->SetTexture(texture, 32), "Texture index out of range.");
    EXPECT_ENGINE_ERROR(material->GetTexture(-1), "Texture index out of range.");
    material->SetColor(Vec4(0, 0, 0, 0.5f), Color::Diffuse);
    material->SetColor(0.1f, 0.2f, 0.3f);
    // The three-value SetColor leaves alpha alone, so the 0.5 from the Vec4 call stays.
    ExpectColor(material->GetColor(), 0.1f, 0.2f, 0.3f, 0.5f);
    material->SetMode(3);
    material->SetShadowMode(false);
    material->SetBlendMode(2);
    material->SetColor(Vec4(0.1f, 0.2f, 0.3f, 0.4f), Color::Specular);
    material->SetSortMode(true);
    auto* copy = static_cast<Material*>(material->Copy());
    // Copy takes one more reference on each texture it shares, so the count rises to 3.
    EXPECT_EQ(texture->GetRefCount(), 3);
    EXPECT_EQ(copy->GetTexture(5), texture);
    EXPECT_EQ(copy->GetMode(), 3);
    EXPECT_FALSE(copy->GetShadowMode());
    EXPECT_EQ(copy->GetBlendMode(), 2);
    ExpectColor(copy->GetColor(Color::Specular), 0.1f, 0.2f, 0.3f, 0.4f);
    // The copy takes the colours, shaders, textures, blend, mode and shadow setting only.
    EXPECT_FALSE(copy->GetSortMode());
    copy->Release();
    material->Release();
    // Releasing the material and its copy returns the two references they held, which leaves only
    // the creation reference.
    EXPECT_EQ(texture->GetRefCount(), 1);
    texture->Release();
}

TEST_F(MaterialTest, EnableAppliesTheMaterialAndDisableRestoresTheDefaults) {
    WriteTexture("t.tex");
    Material* material = LoadText(
        "texture0=./t.tex\ntexture4=./t.tex\nblendmode=1\ndepthtest=0\ndepthmask=0\n"
        "cullbackfaces=0\nalphamask=1\ndiffuse=0.25,0.5,0.75,1\n");
    ASSERT_NE(material, nullptr);
    // From the states Disable leaves (a new context has depth test and writes off), so that
    // each switched off is switched off by Enable.
    material->Disable();
    material->Enable();
    Shader* shader = Shader::GetCurrent();
    ASSERT_NE(shader, nullptr);
    // No shader line was given, so Enable falls back to the driver's default shader and sets the
    // diffuse uniform on it.
    ASSERT_EQ(shader, driver->GetDefaultShader());
    Vec4 diffuse = shader->GetVec4("materialcolordiffuse");
    ExpectColor(diffuse, 0.25f, 0.5f, 0.75f, 1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    // Blend mode 1 is checked against source-alpha and one-minus-source-alpha factors.
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    GLint function = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    // alphamask turns on the alpha test with GL_GREATER and a reference of 0.5.
    EXPECT_EQ(function, GL_GREATER);
    GLfloat reference = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_EQ(reference, 0.5f);
    EXPECT_EQ(Texture::GetBound(0), material->GetTexture(0));
    // Units 0 and 4 hold the material's one shared texture, so both compare against slot 0.
    EXPECT_EQ(Texture::GetBound(4), material->GetTexture(0));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // After binding to several units, Enable leaves unit 0 active.
    EXPECT_EQ(active, GL_TEXTURE0);

    // Disable puts blend, depth test, depth writes, culling and the alpha test back to their
    // defaults, and it leaves the shader current.
    material->Disable();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(Shader::GetCurrent(), shader);
    material->Release();
}

TEST_F(MaterialTest, ACameraRenderModePutsABuiltInShaderInPlace) {
    World* world = World::Create();
    Camera* camera = driver->CreateCamera(nullptr);
    ASSERT_NE(camera, nullptr);
    Shader* own = Shader::Load("Shaders/Dynamic/default.shader");
    Texture* texture = Texture::Create(1, 1);
    Material* material = Material::Create();
    material->SetShader(own);
    Material* bare = Material::Create();
    bare->SetShader(own);
    const struct {
        int rendermode;
        Material* material;
        bool always;
        const char* shader;
        bool bound;
    } cases[] = {
        {0, material, false, "Shaders/wireframe.shader", false},
        {1, material, false, "Shaders/solid.shader", false},
        {2, material, false, "Shaders/textured.shader", true},
        {2, bare, false, "Shaders/solid.shader", false},
        {3, material, false, nullptr, true},
        {7, material, false, nullptr, true},
        {0, material, true, nullptr, true},
        {1, material, true, nullptr, true},
    };
    material->SetTexture(texture, 0);
    for (const auto& c : cases) {
        camera->rendermode = c.rendermode;
        c.material->alwaysuseshader = c.always;
        // A different texture is bound to unit 0 first. The check can then tell whether Enable
        // bound the material's texture, or whether a built-in shader left it unbound.
        Texture* other = Texture::Create(1, 1);
        other->Bind(0);
        // The camera is the rendering camera only during Enable, so its mode applies to this one
        // call.
        driver->renderingcamera = camera;
        c.material->Enable();
        driver->renderingcamera = nullptr;
        Shader* used = Shader::GetCurrent();
        ASSERT_NE(used, nullptr);
        if (c.shader) {
            // The expected shader path is resolved from the data folder, which is the working
            // directory here.
            EXPECT_EQ(used->GetPath(), FileSystem::RealPath(c.shader)) << c.rendermode;
        } else {
            EXPECT_EQ(used, own) << c.rendermode << " " << c.always;
        }
        EXPECT_EQ(Texture::GetBound(0) == texture, c.bound) << c.rendermode << " " << c.always;
        c.material->Disable();
        other->Release();
    }
    // Outside a camera pass the material's own shader is used.
    material->alwaysuseshader = false;
    camera->rendermode = 0;
    material->Enable();
    EXPECT_EQ(Shader::GetCurrent(), own);
    material->Disable();
    bare->Release();
    material->Release();
    texture->Release();
    own->Release();
    camera->Release();
    world->Release();
}

TEST_F(MaterialTest, EnableSendsTheDiffuseAndSpecularColours) {
    std::string file =
        Write("colors.shader",
              "@OpenGL2.Vertex\n#version 120\nattribute vec3 vertex_position;\n"
              "uniform vec4 materialcolordiffuse; uniform vec4 materialcolorspecular;\n"
              "varying vec4 v;\n"
              "void main() { v = materialcolordiffuse + materialcolorspecular;\n"
              "  gl_Position = vec4(vertex_position, 1.0); }\n"
              "@OpenGL2.Fragment\n#version 120\nvarying vec4 v;\n"
              "void main() { gl_FragColor = v; }\n");
    // The shader path has no quotes here, unlike the first test.
    Material* material = LoadText("shader=" + file +
                                  "\ndiffuse=0.25,0.5,0.75,1\nspecular=0.125,0.375,0.625,0.875\n");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetShader(), nullptr);
    material->Enable();
    Shader* shader = Shader::GetCurrent();
    ASSERT_EQ(shader, material->GetShader());
    ExpectColor(shader->GetVec4("materialcolordiffuse"), 0.25f, 0.5f, 0.75f, 1);
    ExpectColor(shader->GetVec4("materialcolorspecular"), 0.125f, 0.375f, 0.625f, 0.875f);
    material->Disable();
    material->Release();
}

TEST_F(MaterialTest, ABlendModeOutsideTheTableSwitchesBlendingOff) {
    // 5 is the mode of surfaces never drawn; the driver's table would leave blending on for it.
    for (int mode : {5, 9, -1}) {
        Material* material = Material::Create();
        // Blending is switched on before Enable, so a mode that left GL state alone would fail the
        // check.
        glEnable(GL_BLEND);
        material->SetBlendMode(mode);
        material->Enable();
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << mode;
        material->Disable();
        material->Release();
    }
}

TEST_F(MaterialTest, TheDefaultMaterialIsGreyWithTheDefaultShader) {
    Material* material = driver->GetDefaultMaterial();
    ASSERT_NE(material, nullptr);
    // Every call returns the same default material.
    EXPECT_EQ(driver->GetDefaultMaterial(), material);
    ExpectColor(material->GetColor(), 0.5f, 0.5f, 0.5f, 1);
    EXPECT_EQ(material->GetShader(), driver->GetDefaultShader());
    ASSERT_NE(material->GetShader(), nullptr);
}

TEST_F(MaterialTest, ReleasingBuiltInShadersLeavesOtherHoldersTheirShader) {
    // The built-in slots are emptied first, so the LoadBuiltinShader call below has to go through
    // the cache.
    driver->ReleaseShaders();
    Shader* mine = Shader::Load("Shaders/solid.shader");
    ASSERT_NE(mine, nullptr);
    // The slot is filled through the same cache, so it holds the very same shader.
    EXPECT_EQ(driver->LoadBuiltinShader(ShaderSlot::Solid), mine);
    // There are two references: the test's own, and the one the slot holds.
    EXPECT_EQ(mine->GetRefCount(), 2);
    driver->ReleaseShaders();
    EXPECT_EQ(driver->shaders[ShaderSlot::Solid], nullptr);
    // ReleaseShaders drops only the slot's reference, so the test's shader survives and can still
    // be enabled.
    EXPECT_EQ(mine->GetRefCount(), 1);
    mine->Enable();
    EXPECT_EQ(Shader::GetCurrent(), mine);
    mine->Release();
}

// A driver that goes deletes its cached textures and shaders whatever their counts. Its
// materials let go of theirs first: one given to a cached material after the material loaded
// would otherwise go before it, and a material made in code outlives the driver.
TEST_F(MaterialTest, ADyingDriverTakesTexturesAndShadersOutOfItsMaterials) {
    const std::string shadertext =
        "@OpenGL2.Vertex\n#version 120\nvoid main() { gl_Position = vec4(0.0); }\n"
        "@OpenGL2.Fragment\n#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    struct Case {
        const char* name;
        bool cached;  // loaded from a file, else made in code and kept past the driver
        bool texture;
        bool shader;
    };
    const Case cases[] = {{"cached, texture", true, true, false},
                          {"cached, shader", true, false, true},
                          {"made, texture and shader", false, true, true}};
    GraphicsDriver* shared = GraphicsDriver::GetCurrent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes its own driver, so deleting it also takes down everything it cached in
        // that case.
        auto* dying = new OpenGL2GraphicsDriver;
        ASSERT_TRUE(dying->Initialize());
        // Every case writes the same file names again, and Write overwrites the earlier text.
        std::string shader = Write("late.shader", shadertext);
        std::string texture = WriteTexture("late.tex");
        Material* material =
            c.cached ? Material::Load(Write("early.mat", "diffuse=1,0,0\n")) : Material::Create();
        ASSERT_NE(material, nullptr);
        if (c.texture) {
            Texture* late = Texture::Load(texture);
            ASSERT_NE(late, nullptr);
            material->SetTexture(late, 1);
            late->Release();
        }
        if (c.shader) {
            Shader* late = Shader::Load(shader);
            ASSERT_NE(late, nullptr);
            material->SetShader(late, 2);
            late->Release();
        }
        // A cached material goes with the driver, whatever its count.
        delete dying;
        // The shared driver is made current again and the fixture's context re-enabled, so later
        // cases and tests use them.
        GraphicsDriver::SetCurrent(shared);
        context->Enable();
        // Only a material made in code still exists to inspect. Its texture and shader slots must
        // have been emptied by the driver before it went.
        if (!c.cached) {
            EXPECT_EQ(material->GetTexture(1), nullptr);
            EXPECT_EQ(material->GetShader(2), nullptr);
            material->Release();
        }
    }
}

}  // namespace
}  // namespace engine
