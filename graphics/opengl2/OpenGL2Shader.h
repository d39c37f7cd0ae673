#pragma once

#include "graphics/Shader.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

class OpenGL2Uniform;

// A GLSL program built with the OpenGL 2.0 shader calls. Every link binds the engine's vertex
// attribute names to fixed indices and the samplers "texture0".."texture31" to their units.
class OpenGL2Shader : public Shader {
public:
    OpenGL2Shader() = default;
    ~OpenGL2Shader() override;

    bool Reload(int flags = 0) override;
    void Reset() override;
    Asset* Copy() override;
    Uniform* GetUniform(const std::string& name) override;
    void Enable() override;
    void Disable() override;
    bool Compile(int stage) override;
    bool Link() override;
    bool SetInt(const std::string& name, int value) override;
    bool SetFloat(const std::string& name, const float* values, int count) override;
    bool SetFloat(const std::string& name, float value) override;
    bool SetVec2(const std::string& name, const float* values, int count) override;
    bool SetVec2(const std::string& name, const Vec2& value) override;
    bool SetVec3(const std::string& name, const float* values, int count) override;
    bool SetVec3(const std::string& name, const Vec3& value) override;
    bool SetVec4(const std::string& name, const float* values, int count) override;
    bool SetVec4(const std::string& name, const Vec4& value) override;
    bool SetMat3(const std::string& name, const Mat3& value) override;
    bool SetMat4(const std::string& name, const Mat4& value) override;
    int GetInt(const std::string& name) override;
    float GetFloat(const std::string& name) override;
    Vec2 GetVec2(const std::string& name) override;
    Vec3 GetVec3(const std::string& name) override;
    Vec4 GetVec4(const std::string& name) override;
    Mat3 GetMat3(const std::string& name) override;
    Mat4 GetMat4(const std::string& name) override;
    // Rewrites GLSL line by line: comments cut, statements one per line, "#" lines dropped.
    virtual std::string TranslateSource(const std::string& source);

    // The most light entries a draw sends.
    static constexpr int MaxLights = 4;

    // The shader to draw with while the first lights entries of the light arrays are in use: a
    // variant of this one compiled with LIGHTS defined as that count when a stage tests the
    // define ("#ifndef LIGHTS"), so that pixels pay only for the lights they get; otherwise, or
    // when the variant cannot be built, this shader. Variants are made on first use and kept
    // until this shader's program goes.
    OpenGL2Shader* LightVariant(int lights);
    // Makes this program the one in use in the current context and, given a shader, gives this
    // program that shader's values of every uniform the two share, samplers included, except
    // the light arrays, which each draw sends.
    void Use(OpenGL2Shader* from = nullptr);
    // What a draw last sent to this program's light arrays; an unchanged set is not sent again.
    std::vector<float> sentlights;

    std::map<std::string, OpenGL2Uniform*> uniforms;
    unsigned int stages[StageCount] = {};
    unsigned int program = 0;
    // The context the program was last used in; 0 before its first use.
    std::uint64_t usedin = 0;
    // Every context the program was linked or used in.
    std::vector<std::uint64_t> users;

private:
    void ClearUniforms();
    // Also lets go of the light variants, which were built from the same sources.
    void DeleteProgram();
    void DropLightVariants();
    // Whether a stage of the sources tests the LIGHTS define.
    bool TestsLightDefine() const;
    // Sets one uniform of this program, in use, to from's value of the uniform of the same name.
    void TakeValue(const OpenGL2Uniform& to, const OpenGL2Uniform& from, unsigned int fromprogram);
    // The uniform under exactly this name, or null.
    Uniform* FindExact(const std::string& name);
    // Makes the program current for a setter; false (and nothing done) without a uniform.
    Uniform* Prepare(Uniform* uniform);
    // Makes the current context take every uniform value when the program was last used in
    // another one: each context keeps its own copy of the program's values and refreshes it
    // only when it sees one change, while the values themselves are shared.
    void FollowContext();
    // Reads count floats of a float-typed uniform of this GL type into out; false otherwise.
    bool ReadFloats(const std::string& name, unsigned int gltype, float* out, int count);

    // The text each stage object was compiled from: variants are built from it, not from text
    // set since, which the program does not run yet.
    std::string compiled[StageCount];
    // By light count; null until first asked for, this shader when the variant failed.
    std::array<OpenGL2Shader*, MaxLights + 1> lightvariants{};
    enum class LightDefine { Unknown, Tested, Untested };
    LightDefine lightdefine = LightDefine::Unknown;
};

}  // namespace engine
