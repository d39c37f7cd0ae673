#pragma once

#include "core/Asset.h"
#include "graphics/Color.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <map>
#include <string>

namespace engine {

class Shader;
class Texture;

// One named user value of a material, kept in a Mat4: a float in i.x, vectors along row i,
// matrices in the upper-left corner; count says which (1, 2, 3, 4, 9, 16, or 0 for empty).
class MaterialValue {
public:
    virtual ~MaterialValue() = default;
    // Sends the value to the shader under its name by its count.
    virtual void Apply(Shader* shader);

    std::string name;
    Mat4 value;
    int count = 0;
};

// How a surface is drawn: shader, textures, colours, blending, depth and culling switches.
class Material : public Asset {
public:
    static constexpr int TextureSlots = 32;
    static constexpr int ShaderSlots = 3;
    static constexpr int ColorKinds = 3;

    static Material* Create();
    static Material* Load(const std::string& path, int flags = 0);
    // Finds the material file for a surface's material name.
    static Material* Find(const std::string& name, int flags = 0);
    // What a texture value of a material file at materialpath names.
    static std::string ResolveTexturePath(const std::string& value,
                                          const std::string& materialpath);

    ~Material() override;
    std::string GetClassName() override;
    bool Reload(int flags = 0) override;
    void Reset() override;

    virtual void SetMode(int mode);
    virtual int GetMode();
    virtual void SetFloat(const std::string& name, float value);
    virtual void SetVec2(const std::string& name, const Vec2& value);
    virtual void SetVec2(const std::string& name, float x, float y);
    virtual void SetVec3(const std::string& name, const Vec3& value);
    virtual void SetVec3(const std::string& name, float x, float y, float z);
    virtual void SetVec4(const std::string& name, const Vec4& value);
    virtual void SetVec4(const std::string& name, float x, float y, float z, float w);
    virtual void SetBlendMode(int mode);
    virtual int GetBlendMode();
    virtual void SetColor(float r, float g, float b, float a, int mode = Color::Diffuse);
    virtual void SetColor(float r, float g, float b);
    virtual void SetColor(const Vec4& color, int mode = Color::Diffuse);
    virtual Vec4 GetColor(int mode = Color::Diffuse);
    virtual void SetShader(Shader* shader, int index = 0);
    virtual void SetTexture(Texture* texture, int slot = 0);
    virtual Texture* GetTexture(int slot = 0);
    virtual void Enable(int flag = 0, int index = 0);
    virtual void Disable() = 0;
    virtual bool HasValue(const std::string& name);
    virtual Shader* GetShader(int index = 0);
    virtual void SetBackFaceCullMode(bool mode);
    virtual bool GetBackFaceCullMode();
    virtual void SetSortMode(bool mode);
    virtual void SetLightingMode(int mode);
    virtual int GetLightingMode();
    virtual bool GetSortMode();
    virtual void SetDepthTestMode(bool mode);
    virtual bool GetDepthTestMode();
    virtual void SetDepthMaskMode(bool mode);
    virtual bool GetDepthMaskMode();
    virtual void SetShadowMode(bool mode);
    virtual bool GetShadowMode();
    virtual float GetFloat(const std::string& name);
    virtual Vec2 GetVec2(const std::string& name);
    virtual Vec3 GetVec3(const std::string& name);
    virtual Vec4 GetVec4(const std::string& name);
    virtual Mat3 GetMat3(const std::string& name);
    virtual Mat4 GetMat4(const std::string& name);

    Vec4 colors[ColorKinds] = {Vec4(1, 1, 1, 1), Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0)};
    int blendmode = 0;
    int mode = 2;
    bool shadowmode = true;
    bool backfacecull = true;
    bool depthtest = true;
    bool sortmode = false;
    bool depthmask = true;
    int lightingmode = 1;
    Shader* shaders[ShaderSlots] = {};
    std::map<std::string, MaterialValue> values;
    Texture* textures[TextureSlots] = {};
    int drawmode = -1;
    int texturemode = -1;
    bool alphamask = false;
    bool alwaysuseshader = false;
    bool caulk = false;
    // How many of the references are held by entities, surfaces and faces drawn with it: a
    // script handed it by one of them holds none of those, and may not give one back.
    int ownerreferences = 0;

protected:
    Material() = default;

private:
    // Stores a user value of that count, row i taking the components given.
    void StoreValue(const std::string& name, int count, float x, float y, float z, float w);
    // The value under the name, made empty when there was none.
    MaterialValue& Value(const std::string& name);
    void ReadLine(const std::string& line, int flags);
};

}  // namespace engine
