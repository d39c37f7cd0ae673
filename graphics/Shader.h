#pragma once

#include "core/Asset.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <string>

namespace engine {

class Camera;
class Stream;
class Uniform;

// The GLSL sources of one program, one per stage, and the program built from them. The engine
// keeps one current shader: the one whose Enable ran last.
class Shader : public Asset {
public:
    static constexpr int Vertex = 0;
    static constexpr int Pixel = 1;
    static constexpr int Geometry = 2;
    static constexpr int TessEvaluation = 3;
    static constexpr int TessControl = 4;
    static constexpr int StageCount = 5;

    // Indices of the built-in uniform references.
    enum Builtin {
        CurrentTime, BufferSize, DrawMatrix, DrawColor, ProjectionMatrix, CameraMatrix,
        ProjectionCameraMatrix, CameraDrawMode, CameraProjectionMode, LightingAmbient,
        CameraPosition, CameraRange, CameraZoom, PrevProjectionCameraMatrix,
        CameraInverseMatrix, CameraNormalMatrix, CameraInverseNormalMatrix, EntityMatrix,
        LightRange, LightingConeAnglesCos, LightDirection, LightPosition, LightColor,
        LightSpecular, BuiltinCount
    };
    // The GLSL names of the built-ins, in Builtin order.
    static const char* const BuiltinNames[BuiltinCount];
    // The word messages use for each stage.
    static const char* const StageWords[StageCount];

    static Shader* Load(const std::string& path, int flags = 0);
    static Shader* Create();
    static Shader* GetCurrent();

    ~Shader() override;
    std::string GetClassName() override;
    void Reset() override;

    virtual std::string GetLog();
    virtual Uniform* GetUniform(const std::string& name) = 0;
    virtual void FindBuiltinUniforms();
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool Compile(int stage) = 0;
    virtual bool Link() = 0;
    virtual void SetSource(const std::string& source, int stage);
    virtual std::string GetSource(int stage);
    virtual bool SetInt(const std::string& name, int value) = 0;
    virtual bool SetFloat(const std::string& name, const float* values, int count) = 0;
    virtual bool SetFloat(const std::string& name, float value) = 0;
    virtual bool SetVec2(const std::string& name, const float* values, int count) = 0;
    virtual bool SetVec2(const std::string& name, const Vec2& value) = 0;
    virtual bool SetVec3(const std::string& name, const float* values, int count) = 0;
    virtual bool SetVec3(const std::string& name, const Vec3& value) = 0;
    virtual bool SetVec4(const std::string& name, const float* values, int count) = 0;
    virtual bool SetVec4(const std::string& name, const Vec4& value) = 0;
    virtual bool SetMat3(const std::string& name, const Mat3& value) = 0;
    virtual bool SetMat4(const std::string& name, const Mat4& value) = 0;
    virtual int GetInt(const std::string& name) = 0;
    virtual float GetFloat(const std::string& name) = 0;
    virtual Vec2 GetVec2(const std::string& name) = 0;
    virtual Vec3 GetVec3(const std::string& name) = 0;
    virtual Vec4 GetVec4(const std::string& name) = 0;
    virtual Mat3 GetMat3(const std::string& name) = 0;
    virtual Mat4 GetMat4(const std::string& name) = 0;

    // Reads the vertex and fragment sections of a shader file into the stage sources.
    void ReadSections(Stream* stream);

    // The engine's one current shader; GraphicsDriver::SetShader(null) clears it.
    static Shader* current;

    std::string sources[StageCount];
    std::string log;
    Uniform* builtins[BuiltinCount] = {};
    // How many of the references are held by material slots: a script handed the shader by a
    // material holds none of those, and may not give one back.
    int ownerreferences = 0;

protected:
    Shader() = default;
    // Makes this the current shader and sends the built-in values it declares.
    void UpdateBuiltins();

private:
    // The values of the camera whose render pass is running.
    void UpdateCameraBuiltins(Camera* camera);
};

}  // namespace engine
