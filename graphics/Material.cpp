/*
 * Makes materials through the current graphics driver, either from a .mat text file or from a
 * single image used as texture 0. Find maps a surface's material name to a .mat file, trying a
 * callback, the name's folder, the bare name, and then the name with a texture-role ending cut.
 * Reload resets the material and passes each "key=value" line through ReadLine, which loads
 * textures and shaders, sets flags and colours, and stores "user:" values. Textures and shaders
 * are held through HoldAsOwner and let go when replaced or reset. Named values sit in a map with a
 * component count that the getters and Apply check.
 */
#include "graphics/Material.h"

#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/ObjectHold.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"

#include <vector>

namespace engine {

// Sends a value by its component count: counts 1 to 4 come from the first row i, and 16 sends the
// whole matrix. Any other count sends nothing.
void MaterialValue::Apply(Shader* shader) {
    switch (count) {
        case 1: shader->SetFloat(name, value.i.x); break;
        case 2: shader->SetVec2(name, Vec2(value.i.x, value.i.y)); break;
        case 3: shader->SetVec3(name, Vec3(value.i.x, value.i.y, value.i.z)); break;
        case 4: shader->SetVec4(name, value.i); break;
        case 16: shader->SetMat4(name, value); break;
        default: break;
    }
}

// Null when no driver can start. The owner tag is how ReleaseMaterialSlots finds this driver's
// materials.
Material* Material::Create() {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    Material* material = driver->CreateMaterial();
    material->owner = driver;
    return material;
}

Material* Material::Load(const std::string& path, int flags) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver) return nullptr;
    // A file whose extension is not mat is first tried as a texture. The material holds its own
    // reference in slot 0, so the load's reference is released.
    if (String::Lower(FileSystem::ExtractExt(path)) != "mat") {
        if (Texture* texture = Texture::Load(path, 0)) {
            Material* material = Create();
            material->SetTexture(texture, 0);
            texture->Release();
            return material;
        }
    }
    // Reached for .mat files and for images that failed to load. The driver's asset cache is given
    // a factory for an empty material and a message printed with the resolved path.
    Driver::AssetKind kind{"material", [driver] { return driver->CreateMaterial(); },
                           [](const std::string& real) {
                               System::Print("Loading material \"" + real + "\"...");
                           },
                           true, true, Driver::AssetKind::Only<Material>()};
    return static_cast<Material*>(driver->LoadAsset(path, flags, kind));
}

namespace {

// Texture-role endings cut from a surface's material name, first match only.
const char* const RoleSuffixes[] = {"_diffuse", "diffuse", "_diff", "diff",  "-d",    "_dot3",
                                    "dot3",     "_normal", "_norm", "norm",  "_bump", "bump"};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A start longer than the text compares unequal, since compare clamps its count to the text's
// length.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A bare name means the working directory, never the file system's root.
std::string MaterialFile(const std::string& folder, const std::string& base) {
    return folder.empty() ? base + ".mat" : folder + "/" + base + ".mat";
}

}  // namespace

// Paths found by the file search load with flags 0; only the callback's answer gets the caller's
// flags.
Material* Material::Find(const std::string& name, int flags) {
    std::string base = FileSystem::StripAll(name);
    std::string folder = FileSystem::ExtractDir(name);
    // The callback gets a writable, NUL-terminated copy of the name. A null or empty answer falls
    // through to the file search.
    if (auto callback = reinterpret_cast<const char* (*)(char*)>(System::GetCallback(4))) {
        std::vector<char> copy(name.begin(), name.end());
        copy.push_back('\0');
        const char* answer = callback(copy.data());
        if (answer && answer[0] != '\0') return Load(std::string(answer), flags);
    }
    // Tries folder/base.mat, then base.mat in the working directory, both with the full base name.
    if (!folder.empty() && FileSystem::GetFileType(MaterialFile(folder, base)) == 1) {
        return Load(MaterialFile(folder, base), 0);
    }
    if (FileSystem::GetFileType(base + ".mat") == 1) return Load(base + ".mat", 0);
    // Only the first matching ending is cut, and longer forms are listed before their shorter
    // ones. For example, "rock_diffuse" becomes "rock", not "rock_", and "rock_normal_diffuse"
    // becomes "rock_normal".
    for (const char* suffix : RoleSuffixes) {
        if (EndsWith(base, suffix)) {
            base.resize(base.size() - std::string(suffix).size());
            break;
        }
    }
    // The cut name is tried only in the name's folder, or in the working directory when there is
    // no folder.
    if (FileSystem::GetFileType(MaterialFile(folder, base)) == 1) {
        return Load(MaterialFile(folder, base), 0);
    }
    return nullptr;
}

// Drops quotes and turns backslashes forward, maps "abstract::" to "./" and .dds to .tex. For
// example, a value of "\"./wall.dds\"" becomes the material's directory plus "/wall.tex".
std::string Material::ResolveTexturePath(const std::string& value,
                                         const std::string& materialpath) {
    std::string result = String::Replace(String::Replace(value, "\"", ""), "\\", "/");
    // Empty and one-character values come back unchanged, which also keeps result[0] below in
    // range.
    if (result.size() <= 1) return result;
    if (StartsWith(result, "abstract::")) result = "./" + result.substr(10);
    if (String::Lower(FileSystem::ExtractExt(result)) == "dds") {
        result = FileSystem::StripExt(result) + ".tex";
    }
    if (StartsWith(result, "./")) return FileSystem::ExtractDir(materialpath) + "/" + result.substr(2);
    // An absolute path already says where the file is.
    if (result[0] == '/') return result;
    // Any other relative path is taken from the current directory, not the material's.
    return FileSystem::GetCurrentDir() + "/" + result;
}

// Only materials that came from a file report their deletion. Reset lets go of every texture and
// shader reference.
Material::~Material() {
    if (!path.empty()) System::Print("Deleting material \"" + path + "\"");
    Material::Reset();
}

std::string Material::GetClassName() { return "Material"; }

void Material::Reset() {
    colors[Color::Diffuse] = Vec4(1, 1, 1, 1);
    colors[Color::Specular] = Vec4(0, 0, 0, 0);
    blendmode = 0;
    mode = 0;
    shadowmode = true;
    for (int index = 0; index < ShaderSlots; ++index) SetShader(nullptr, index);
    for (int slot = 0; slot < TextureSlots; ++slot) SetTexture(nullptr, slot);
    values.clear();
}

// Resets before checking the path, so a material with no file comes back emptied and returns
// false. The file time is read before opening but stored only once the open succeeds.
bool Material::Reload(int flags) {
    Reset();
    if (path.empty()) return false;
    int time = FileSystem::GetFileTime(path);
    Stream* stream = FileSystem::ReadFile(path);
    if (!stream) return false;
    filetime = time;
    while (!stream->Eof()) ReadLine(stream->ReadLine(), flags);
    stream->Release();
    // Texture and shader loads during the file are checked for GL errors once, at the end.
    GraphicsDriver::CheckGLError();
    return true;
}

// Only the first two pieces of the split are used, so a value that itself contains "=" is cut at
// it. Lines without "=" are ignored.
void Material::ReadLine(const std::string& text, int flags) {
    std::string line = String::Trim(text);
    if (line.empty()) return;
    std::vector<std::string> pieces = String::Split(line, "=");
    if (pieces.size() < 2) return;
    std::string key = pieces[0];
    std::string value = String::Trim(pieces[1]);

    // User keys are matched before trimming and lower-casing, so their names keep their case. For
    // example, "user:Tint=1,0.5,0" stores a three-component Tint of (1, 0.5, 0); five or more
    // numbers store nothing.
    if (StartsWith(key, "user:")) {
        std::string name = key.substr(5);
        std::vector<std::string> parts = String::Split(value, ",");
        std::vector<float> numbers;
        for (const std::string& part : parts) numbers.push_back(String::Float(part));
        switch (numbers.size()) {
            case 1: SetFloat(name, numbers[0]); break;
            case 2: SetVec2(name, numbers[0], numbers[1]); break;
            case 3: SetVec3(name, numbers[0], numbers[1], numbers[2]); break;
            case 4: SetVec4(name, numbers[0], numbers[1], numbers[2], numbers[3]); break;
            default: break;
        }
        return;
    }

    key = String::Lower(String::Trim(key));
    // "texture3" gives slot 3, while "texturemode" yields "mode", which is not all digits and
    // falls through to the flag keys below.
    std::string number = StartsWith(key, "texture") ? key.substr(7) : "";
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
        // Slots 0 to 31, written without leading zeros.
        if (number.size() > 2 || (number.size() > 1 && number[0] == '0')) return;
        int slot = String::Int(number);
        if (slot >= TextureSlots) return;
        std::string file = ResolveTexturePath(value, path);
        if (file.empty()) return;
        // A failed load still reaches SetTexture and empties the slot. The material keeps its own
        // hold, so the load's reference is released.
        Texture* texture = Texture::Load(file, 0);
        SetTexture(texture, slot);
        if (texture) texture->Release();
        return;
    }
    // Flag keys are on for any non-zero integer value. Keys not listed below are ignored.
    auto on = [&value] { return String::Int(value) != 0; };
    if (key == "shader") {
        // Unlike textures, the shader path only loses its quotes and is not resolved against the
        // material's file.
        Shader* shader = Shader::Load(String::Replace(value, "\"", ""), flags);
        SetShader(shader, 0);
        if (shader) shader->Release();
    } else if (key == "drawmode") {
        drawmode = String::Int(value);
    } else if (key == "alwaysuseshader") {
        alwaysuseshader = on();
    } else if (key == "texturemode") {
        texturemode = on() ? 1 : 0;
    } else if (key == "alphamask") {
        alphamask = on();
    } else if (key == "depthmask") {
        depthmask = on();
    } else if (key == "blendmode") {
        blendmode = String::Int(value);
    } else if (key == "castshadows") {
        shadowmode = on();
    } else if (key == "zsort") {
        sortmode = on();
    } else if (key == "lightingmode") {
        lightingmode = String::Int(value);
    } else if (key == "depthtest") {
        depthtest = on();
    } else if (key == "cullbackfaces") {
        backfacecull = on();
    } else if (key == "diffuse") {
        colors[Color::Diffuse] = Vec4(value);
    } else if (key == "specular") {
        colors[Color::Specular] = Vec4(value);
    } else if (key == "caulk") {
        caulk = on();
    }
}

void Material::SetMode(int value) { mode = value; }
int Material::GetMode() { return mode; }

// Replaces any earlier entry of the name whatever its count, starting from a default Mat4. Only
// the first count components of row i are then written; for example, SetVec2 of (2, 3) stores
// count 2 with i.x = 2 and i.y = 3.
void Material::StoreValue(const std::string& name, int count, float x, float y, float z,
                          float w) {
    MaterialValue& entry = values[name];
    entry.name = name;
    entry.value = Mat4();
    if (count >= 1) entry.value.i.x = x;
    if (count >= 2) entry.value.i.y = y;
    if (count >= 3) entry.value.i.z = z;
    if (count >= 4) entry.value.i.w = w;
    entry.count = count;
}

// Indexing the map inserts an entry for an unknown name, so any getter call makes HasValue true
// for that name afterwards.
MaterialValue& Material::Value(const std::string& name) {
    MaterialValue& entry = values[name];
    entry.name = name;
    return entry;
}

void Material::SetFloat(const std::string& name, float value) {
    StoreValue(name, 1, value, 0, 0, 0);
}
void Material::SetVec2(const std::string& name, const Vec2& v) { SetVec2(name, v.x, v.y); }
void Material::SetVec2(const std::string& name, float x, float y) {
    StoreValue(name, 2, x, y, 0, 0);
}
void Material::SetVec3(const std::string& name, const Vec3& v) { SetVec3(name, v.x, v.y, v.z); }
void Material::SetVec3(const std::string& name, float x, float y, float z) {
    StoreValue(name, 3, x, y, z, 0);
}
void Material::SetVec4(const std::string& name, const Vec4& v) {
    SetVec4(name, v.x, v.y, v.z, v.w);
}
void Material::SetVec4(const std::string& name, float x, float y, float z, float w) {
    StoreValue(name, 4, x, y, z, w);
}

void Material::SetBlendMode(int value) { blendmode = value; }
int Material::GetBlendMode() { return blendmode; }

void Material::SetColor(float r, float g, float b, float a, int kind) {
    SetColor(Vec4(r, g, b, a), kind);
}

// Changes only red, green and blue; the diffuse alpha stays as it was.
void Material::SetColor(float r, float g, float b) {
    colors[Color::Diffuse] = Vec4(r, g, b, colors[Color::Diffuse].w);
}

void Material::SetColor(const Vec4& color, int kind) {
    if (kind < 0 || kind >= ColorKinds) ::engine::Debug::Error("Color mode out of range.");
    colors[kind] = color;
}

Vec4 Material::GetColor(int kind) {
    if (kind < 0 || kind >= ColorKinds) ::engine::Debug::Error("Color mode out of range.");
    return colors[kind];
}

// The new shader is held before the old one is released, so setting a slot to the shader it
// already holds never drops that shader's hold to nothing in between.
void Material::SetShader(Shader* shader, int index) {
    if (index < 0 || index >= ShaderSlots) ::engine::Debug::Error("Shader index out of range.");
    HoldAsOwner(shader);
    ReleaseAsOwner(shaders[index]);
    shaders[index] = shader;
}

// Same order as SetShader, so reassigning the texture already in the slot keeps it alive.
void Material::SetTexture(Texture* texture, int slot) {
    if (slot < 0 || slot >= TextureSlots) ::engine::Debug::Error("Texture index out of range.");
    HoldAsOwner(texture);
    ReleaseAsOwner(textures[slot]);
    textures[slot] = texture;
}

Texture* Material::GetTexture(int slot) {
    if (slot < 0 || slot >= TextureSlots) ::engine::Debug::Error("Texture index out of range.");
    return textures[slot];
}

void Material::Enable(int flag, int index) {}

bool Material::HasValue(const std::string& name) { return values.count(name) != 0; }

Shader* Material::GetShader(int index) {
    if (index < 0 || index >= ShaderSlots) ::engine::Debug::Error("Shader index out of range.");
    return shaders[index];
}

void Material::SetBackFaceCullMode(bool value) { backfacecull = value; }
bool Material::GetBackFaceCullMode() { return backfacecull; }
void Material::SetSortMode(bool value) { sortmode = value; }
void Material::SetLightingMode(int value) { lightingmode = value; }
int Material::GetLightingMode() { return lightingmode; }
bool Material::GetSortMode() { return sortmode; }
void Material::SetDepthTestMode(bool value) { depthtest = value; }
bool Material::GetDepthTestMode() { return depthtest; }
void Material::SetDepthMaskMode(bool value) { depthmask = value; }
bool Material::GetDepthMaskMode() { return depthmask; }
void Material::SetShadowMode(bool value) { shadowmode = value; }
bool Material::GetShadowMode() { return shadowmode; }

// Each getter returns zero unless the stored count matches, so GetFloat on a three-component value
// gives 0, not its x.
float Material::GetFloat(const std::string& name) {
    MaterialValue& entry = Value(name);
    return entry.count == 1 ? entry.value.i.x : 0.0f;
}

Vec2 Material::GetVec2(const std::string& name) {
    MaterialValue& entry = Value(name);
    return entry.count == 2 ? Vec2(entry.value.i.x, entry.value.i.y) : Vec2(0, 0);
}

Vec3 Material::GetVec3(const std::string& name) {
    MaterialValue& entry = Value(name);
    return entry.count == 3 ? Vec3(entry.value.i.x, entry.value.i.y, entry.value.i.z)
                            : Vec3(0, 0, 0);
}

Vec4 Material::GetVec4(const std::string& name) {
    MaterialValue& entry = Value(name);
    return entry.count == 4 ? Vec4(entry.value.i) : Vec4(0, 0, 0, 0);
}

// Takes the upper-left three by three of rows i, j and k. Any count other than 9 gives a default
// Mat3.
Mat3 Material::GetMat3(const std::string& name) {
    MaterialValue& entry = Value(name);
    if (entry.count != 9) return Mat3();
    const Mat4& m = entry.value;
    return Mat3(Vec3(m.i.x, m.i.y, m.i.z), Vec3(m.j.x, m.j.y, m.j.z), Vec3(m.k.x, m.k.y, m.k.z));
}

Mat4 Material::GetMat4(const std::string& name) {
    MaterialValue& entry = Value(name);
    return entry.count == 16 ? entry.value : Mat4();
}

}  // namespace engine
