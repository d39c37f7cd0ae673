/*
 * Builds, relinks and drives a GLSL program from per-stage source text. Reload reads the sections
 * of the file at path, Compile turns the vertex and pixel text into stage objects and records that
 * text in compiled, and Link attaches the objects, binds fixed attribute indices, collects the
 * active uniforms into uniforms and points sampler uniforms at their units. Compile and Link both
 * drop the current program and its uniforms first, so any stage change must be followed by a Link.
 * Setters and Use make the program current and call FollowContext, which tracks the GL contexts
 * the program has run in. LightVariant builds and caches relinked copies of the compiled text with
 * a LIGHTS define.
 */
#include "graphics/opengl2/OpenGL2Shader.h"

#include "core/Debug.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2Uniform.h"
#include "platform/GLContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Every program sees the same attribute layout; the vertex arrays use the same indices.
const struct {
    const char* name;
    // Index 4 has no name in this table, so the generic "attribute4" binding made in Link is the
    // only one for it.
    int index;
} NamedAttributes[] = {{"vertex_position", 0}, {"vertex_normal", 1},  {"vertex_texcoords0", 2},
                       {"vertex_texcoords1", 3}, {"vertex_color", 5},   {"vertex_binormal", 6},
                       {"vertex_tangent", 7}};

// Buffer sizes in chars for the compile and link info logs; a longer log is cut to fit.
constexpr int CompileLogSize = 102400;
constexpr int LinkLogSize = 10240;

}  // namespace

// The program is unbound only when this shader is the one marked current; the qualified call names
// this class's Reset, which releases the GL objects.
OpenGL2Shader::~OpenGL2Shader() {
    if (current == this) Disable();
    OpenGL2Shader::Reset();
}

void OpenGL2Shader::ClearUniforms() {
    // Each uniform object in the map is released before the map empties; the builtins slots are
    // only nulled, without a release.
    for (auto& entry : uniforms) entry.second->Release();
    uniforms.clear();
    for (Uniform*& uniform : builtins) uniform = nullptr;
}

void OpenGL2Shader::DeleteProgram() {
    // Light variants go first because they are separate programs built from this one's text.
    DropLightVariants();
    if (program != 0) {
        // A shader made outside a driver has no other context to care about.
        if (owner) {
            // With an owner, the driver's DeleteProgram is handed the contexts in users; without
            // one, the program is deleted in the current context.
            static_cast<OpenGL2GraphicsDriver*>(owner)->DeleteProgram(program, users);
        } else {
            glDeleteProgram(program);
        }
        program = 0;
        // Both context records are cleared so the next Link starts tracking from the context it
        // runs in.
        usedin = 0;
        users.clear();
    }
}

void OpenGL2Shader::DropLightVariants() {
    for (OpenGL2Shader*& variant : lightvariants) {
        // A slot holding this shader marks a failed variant and is not released, since the shader
        // does not own itself.
        if (variant && variant != this) variant->Release();
        variant = nullptr;
    }
    // Setting Unknown makes the next LightVariant scan the compiled text again.
    lightdefine = LightDefine::Unknown;
}

bool OpenGL2Shader::TestsLightDefine() const {
    for (int stage = Vertex; stage <= Pixel; ++stage) {
        for (const std::string& line : String::Split(compiled[stage], "\n")) {
            // Only the exact trimmed line "#ifndef LIGHTS" counts; another form of the same test,
            // such as "#if !defined(LIGHTS)", leaves the answer false.
            if (String::Trim(line) == "#ifndef LIGHTS") return true;
        }
    }
    return false;
}

namespace {

// The source with the define on the line after its "#version" line, or first without one.
std::string WithDefine(const std::string& source, const std::string& define) {
    // An empty stage stays empty, so a stage with no text still compiles to nothing in the
    // variant.
    if (source.empty()) return source;
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        // rfind at position 0 tests that the trimmed line starts with "#version". Example:
        // "#version 120\nvoid main()" becomes "#version 120\n#define LIGHTS 2\nvoid main()".
        if (String::Trim(source.substr(at, end - at)).rfind("#version", 0) == 0) {
            return source.substr(0, end) + "\n" + define + source.substr(end);
        }
        // When no newline was left, end equals the size and this steps past the end, ending the
        // loop.
        at = end + 1;
    }
    // Without a version line the define goes first: "void main()" becomes "#define LIGHTS 2\nvoid
    // main()".
    return define + "\n" + source;
}

}  // namespace

OpenGL2Shader* OpenGL2Shader::LightVariant(int lights) {
    // Without a linked program, or with a count outside 0..MaxLights, there is no cache slot, so
    // this shader is used as it is.
    if (program == 0 || lights < 0 || lights > MaxLights) return this;
    // The text scan runs once per program; DropLightVariants sets the state back to Unknown.
    if (lightdefine == LightDefine::Unknown) {
        lightdefine = TestsLightDefine() ? LightDefine::Tested : LightDefine::Untested;
    }
    if (lightdefine == LightDefine::Untested) return this;
    // A reference into the cache, so a success and a failure are both recorded; storing this on
    // failure keeps the build from being retried.
    OpenGL2Shader*& variant = lightvariants[static_cast<size_t>(lights)];
    if (variant) return variant;
    auto* made = new OpenGL2Shader();
    // The variant shares the owner so its program is deleted through the same driver path.
    made->owner = owner;
    const std::string define = "#define LIGHTS " + String::FromNumber(lights);
    // Built from compiled, the text the running program came from, not from sources, which may
    // have been edited since.
    for (int stage = Vertex; stage <= Pixel; ++stage) made->sources[stage] = WithDefine(compiled[stage], define);
    // Compile returns true for an empty text without making an object, so both objects are checked
    // before linking.
    if (made->Compile(Vertex) && made->Compile(Pixel) && made->stages[Vertex] != 0 &&
        made->stages[Pixel] != 0 && made->Link()) {
        variant = made;
    } else {
        made->Release();
        variant = this;
    }
    return variant;
}

void OpenGL2Shader::Use(OpenGL2Shader* from) {
    // The program is made current first: the glUniform writes in TakeValue act on the program in
    // use.
    glUseProgram(program);
    FollowContext();
    // Without a source shader, or when switching to itself, only the binding and the context
    // tracking are needed.
    if (!from || from == this) return;
    for (const auto& [name, uniform] : uniforms) {
        bool light = false;
        // Light uniforms are recognised by pointer against the builtins slots from LightRange
        // through LightSpecular.
        for (int builtin = LightRange; builtin <= LightSpecular; ++builtin) {
            light = light || builtins[builtin] == uniform;
        }
        if (light) continue;
        auto found = from->uniforms.find(name);
        // A uniform the source lacks, or declares with a different GL type, keeps its current
        // value; array lengths may differ.
        if (found == from->uniforms.end() || found->second->type != uniform->type) continue;
        TakeValue(*uniform, *found->second, from->program);
    }
    GraphicsDriver::CheckGLError();
}

void OpenGL2Shader::TakeValue(const OpenGL2Uniform& to, const OpenGL2Uniform& from,
                              unsigned int fromprogram) {
    int floats = 0, ints = 0;
    // The GL type gives a count of floats or ints per element; bools and samplers travel as ints,
    // and any type not listed returns without copying.
    switch (to.type) {
        case GL_FLOAT: floats = 1; break;
        case GL_FLOAT_VEC2: floats = 2; break;
        case GL_FLOAT_VEC3: floats = 3; break;
        case GL_FLOAT_VEC4: floats = 4; break;
        case GL_FLOAT_MAT2: floats = 4; break;
        case GL_FLOAT_MAT3: floats = 9; break;
        case GL_FLOAT_MAT4: floats = 16; break;
        case GL_INT: case GL_BOOL: case GL_SAMPLER_2D: case GL_SAMPLER_CUBE: ints = 1; break;
        case GL_INT_VEC2: case GL_BOOL_VEC2: ints = 2; break;
        case GL_INT_VEC3: case GL_BOOL_VEC3: ints = 3; break;
        case GL_INT_VEC4: case GL_BOOL_VEC4: ints = 4; break;
        default: return;
    }
    // An array's elements after the first have locations of their own.
    const std::string base = to.name.size() > 3 && to.name.compare(to.name.size() - 3, 3, "[0]") == 0
                                 ? to.name.substr(0, to.name.size() - 3)
                                 : to.name;
    // Only the shorter array is copied: 4 elements here and 2 in the source copies elements 0 and
    // 1.
    const int count = std::min(to.size, from.size);
    for (int element = 0; element < count; ++element) {
        GLint source = from.location, target = to.location;
        if (element > 0) {
            // glGetActiveUniform reports an array as "name[0]", so for "lights[0]" the base is
            // "lights" and later elements are looked up as "lights[1]", "lights[2]" and so on.
            const std::string name = base + "[" + String::FromNumber(element) + "]";
            source = glGetUniformLocation(fromprogram, name.c_str());
            target = glGetUniformLocation(program, name.c_str());
        }
        // An element the linker dropped in either program has location -1 and is skipped.
        if (source < 0 || target < 0) continue;
        if (floats > 0) {
            // Sixteen floats hold the largest listed type, a 4x4 matrix; WriteFloats is given the
            // type to write the element as.
            float values[16] = {};
            glGetUniformfv(fromprogram, source, values);
            OpenGL2Uniform::WriteFloats(to.type, target, values);
        } else {
            // Four ints cover the widest int or bool vector.
            GLint values[4] = {};
            glGetUniformiv(fromprogram, source, values);
            switch (ints) {
                case 1: glUniform1iv(target, 1, values); break;
                case 2: glUniform2iv(target, 1, values); break;
                case 3: glUniform3iv(target, 1, values); break;
                default: glUniform4iv(target, 1, values); break;
            }
        }
    }
}

void OpenGL2Shader::Reset() {
    // The program and its variants go before the stage objects, then the texts and uniforms, and
    // the base class resets its own state last.
    DeleteProgram();
    for (unsigned int& object : stages) {
        if (object != 0) glDeleteShader(object);
        object = 0;
    }
    for (std::string& source : compiled) source.clear();
    for (std::string& source : sources) source.clear();
    ClearUniforms();
    Shader::Reset();
}

bool OpenGL2Shader::Reload(int flags) {
    // A shader not loaded from a file has nothing to reload from.
    if (path.empty()) return false;
    // Starting from nothing means a stage missing from the new file leaves no old object behind.
    Reset();
    GraphicsDriver::CheckGLError();
    System::Print("Loading shader \"" + path + "\"...");
    Stream* stream = FileSystem::ReadFile(path);
    // A file that cannot be opened returns false after the Reset, leaving the shader empty.
    if (!stream) return false;
    ReadSections(stream);
    stream->Release();
    GraphicsDriver::CheckGLError();
    for (int stage = Vertex; stage <= Pixel; ++stage) {
        // A stage with no section is skipped and keeps no object.
        if (sources[stage].empty()) continue;
        if (!Compile(stage)) {
            System::Print(std::string("Error: Failed to compile ") + StageWords[stage] +
                          " shader.");
            // A failed stage ends the loop, so later stages are not compiled; objects already made
            // stay until the next Reset or Compile.
            DeleteProgram();
            break;
        }
    }
    // A program needs both a vertex and a pixel object; with either missing, no program is kept.
    if (stages[Vertex] != 0 && stages[Pixel] != 0) {
        if (!Link()) DeleteProgram();
    } else {
        DeleteProgram();
    }
    GraphicsDriver::CheckGLError();
    // true here means the file was read; program is 0 when the build did not succeed.
    return true;
}

bool OpenGL2Shader::Compile(int stage) {
    // Any compile invalidates the linked program: uniforms and program are dropped before the
    // stage changes.
    log.clear();
    ClearUniforms();
    DeleteProgram();
    // A stage number a script made up names no slot: it compiles nothing, as the stages this
    // back end leaves alone.
    if (stage < 0 || stage >= StageCount) return false;
    // The old object of this stage is deleted even when the new text is empty.
    if (stages[stage] != 0) {
        glDeleteShader(stages[stage]);
        stages[stage] = 0;
    }
    // compiled is set again only on success, so a failed stage leaves no text for light variants.
    compiled[stage].clear();
    // Empty text leaves the stage without an object and counts as success.
    if (sources[stage].empty()) {
        GraphicsDriver::CheckGLError();
        return true;
    }
    // Stages other than vertex and pixel have no GL 2 object type, so text given for them fails
    // here.
    if (stage != Vertex && stage != Pixel) return false;
    GraphicsDriver::CheckGLError();
    GLuint object = glCreateShader(stage == Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    GraphicsDriver::CheckGLError();
    const char* text = sources[stage].c_str();
    glShaderSource(object, 1, &text, nullptr);
    glCompileShader(object);
    GLint status = GL_FALSE;
    glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    // The zero-filled buffer makes log empty when the driver writes no message.
    std::vector<char> buffer(CompileLogSize, 0);
    glGetShaderInfoLog(object, CompileLogSize, nullptr, buffer.data());
    log = buffer.data();
    if (!log.empty()) System::Print(String::Trim(log));
    if (status != GL_TRUE) {
        System::Print(stage == Vertex ? "Failed to compile vertex shader."
                                      : "Failed to compile fragment shader.");
        glUseProgram(0);
        glDeleteShader(object);
        // On failure the object is deleted and the slot left 0, which Reload and LightVariant
        // test.
        stages[stage] = 0;
        return false;
    }
    stages[stage] = object;
    compiled[stage] = sources[stage];
    GraphicsDriver::CheckGLError();
    return true;
}

bool OpenGL2Shader::Link() {
    log.clear();
    // A relink starts from nothing: the old program and its uniforms go first.
    ClearUniforms();
    DeleteProgram();
    program = glCreateProgram();
    if (program == 0) {
        System::Print("Failed to create program.");
        return false;
    }
    // Linking compiles the program for the current context.
    users.push_back(GLContext::CurrentIdentity());
    // The generic names "attribute0".."attribute7" are bound first and the named attributes then
    // bind to the same indices, so either name reaches the same index.
    for (int index = 0; index < 8; ++index) {
        std::string name = "attribute" + String::FromNumber(index);
        glBindAttribLocation(program, index, name.c_str());
    }
    for (const auto& attribute : NamedAttributes) {
        glBindAttribLocation(program, attribute.index, attribute.name);
    }
    // Attributes must be bound before glLinkProgram, which is when their locations take effect.
    if (stages[Vertex] != 0) glAttachShader(program, stages[Vertex]);
    if (stages[Pixel] != 0) glAttachShader(program, stages[Pixel]);
    glLinkProgram(program);
    std::vector<char> buffer(LinkLogSize, 0);
    glGetProgramInfoLog(program, LinkLogSize, nullptr, buffer.data());
    log = buffer.data();
    if (!log.empty()) System::Print(String::Trim(log));
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        System::Print("Failed to link shader.");
        // Deleting on failure leaves program 0, so LightVariant and the getters treat the shader
        // as unbuilt.
        DeleteProgram();
        return false;
    }
    GraphicsDriver::CheckGLError();
    // The program must be current for the sampler writes below, since glUniform takes no program
    // argument.
    glUseProgram(program);
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint index = 0; index < count; ++index) {
        // A name longer than 1023 chars is cut to fit this buffer.
        char name[1024] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, index, sizeof(name), &length, &size, &type, name);
        auto* uniform = new OpenGL2Uniform();
        uniform->name = name;
        uniform->type = type;
        uniform->size = size;
        // The location is asked for by name because active uniform indices and locations are
        // different numbers.
        uniform->location = glGetUniformLocation(program, name);
        // operator[] makes a null slot for a new name, which the test skips; a name seen twice has
        // its earlier object released before it is replaced.
        if (OpenGL2Uniform*& slot = uniforms[uniform->name]) slot->Release();
        uniforms[uniform->name] = uniform;
    }
    GraphicsDriver::CheckGLError();
    glUseProgram(program);
    // Example: a sampler named "texture3" or "texture3[0]" is set to unit 3, the unit Bind(3)
    // uses; an int uniform of that name is set the same way.
    for (int unit = 0; unit < 32; ++unit) {
        Uniform* sampler = GetUniform("texture" + String::FromNumber(unit));
        if (sampler && (sampler->type == GL_INT || sampler->type == GL_SAMPLER_2D ||
                        sampler->type == GL_SAMPLER_CUBE)) {
            sampler->SetInt(unit);
            GraphicsDriver::CheckGLError();
        }
    }
    FindBuiltinUniforms();
    return true;
}

Uniform* OpenGL2Shader::FindExact(const std::string& name) {
    auto found = uniforms.find(name);
    return found == uniforms.end() ? nullptr : found->second;
}

Uniform* OpenGL2Shader::GetUniform(const std::string& name) {
    // An array is stored under "name[0]", so a plain name falls back to its first element:
    // "weights" finds "weights[0]".
    if (Uniform* uniform = FindExact(name)) return uniform;
    return FindExact(name + "[0]");
}

void OpenGL2Shader::FollowContext() {
    const std::uint64_t context = GLContext::CurrentIdentity();
    // Same context as last time: its view of the values is already current.
    if (context == usedin) return;
    // usedin is 0 only before the first use after a link, when there is no other context to catch
    // up with.
    const bool elsewhere = usedin != 0;
    usedin = context;
    // Each new context joins users, the list handed to the driver's DeleteProgram.
    if (std::find(users.begin(), users.end(), context) == users.end()) users.push_back(context);
    if (!elsewhere) return;
    // Each uniform is rewritten into program once on the switch; a program last used in context A
    // and now in B is rewritten here, and later uses in B skip this.
    for (const auto& entry : uniforms) entry.second->Rewrite(program);
    GraphicsDriver::CheckGLError();
}

void OpenGL2Shader::Enable() {
    // Without a program nothing is bound, yet UpdateBuiltins still runs.
    if (program != 0) {
        glUseProgram(program);
        FollowContext();
    }
    GraphicsDriver::CheckGLError();
    UpdateBuiltins();
}

void OpenGL2Shader::Disable() { glUseProgram(0); }

Uniform* OpenGL2Shader::Prepare(Uniform* uniform) {
    // The program is made current only when the uniform exists, so a missing name changes no GL
    // state.
    if (uniform) {
        glUseProgram(program);
        FollowContext();
    }
    return uniform;
}

bool OpenGL2Shader::SetInt(const std::string& name, int value) {
    if (program == 0) return false;
    // GetUniform also accepts the plain name of an array.
    Uniform* uniform = Prepare(GetUniform(name));
    return uniform && uniform->SetInt(value);
}

bool OpenGL2Shader::SetFloat(const std::string& name, const float* values, int count) {
    Uniform* uniform = Prepare(GetUniform(name));
    return uniform && uniform->SetFloat(values, count);
}

bool OpenGL2Shader::SetFloat(const std::string& name, float value) {
    // The single-value float, Vec2, Vec3 and matrix setters look up only the exact name, so
    // "weights" does not reach "weights[0]"; the Vec4 one and the array setters use GetUniform.
    Uniform* uniform = Prepare(FindExact(name));
    return uniform && uniform->SetFloat(value);
}

bool OpenGL2Shader::SetVec2(const std::string& name, const float* values, int count) {
    Uniform* uniform = Prepare(GetUniform(name));
    return uniform && uniform->SetVec2(values, count);
}

bool OpenGL2Shader::SetVec2(const std::string& name, const Vec2& value) {
    Uniform* uniform = Prepare(FindExact(name));
    return uniform && uniform->SetVec2(value);
}

bool OpenGL2Shader::SetVec3(const std::string& name, const float* values, int count) {
    Uniform* uniform = Prepare(GetUniform(name));
    return uniform && uniform->SetVec3(values, count);
}

bool OpenGL2Shader::SetVec3(const std::string& name, const Vec3& value) {
    Uniform* uniform = Prepare(FindExact(name));
    return uniform && uniform->SetVec3(value);
}

bool OpenGL2Shader::SetVec4(const std::string& name, const float* values, int count) {
    Uniform* uniform = Prepare(GetUniform(name));
    return uniform && uniform->SetVec4(values, count);
}

bool OpenGL2Shader::SetVec4(const std::string& name, const Vec4& value) {
    Uniform* uniform = Prepare(GetUniform(name));
    return uniform && uniform->SetVec4(value);
}

bool OpenGL2Shader::SetMat3(const std::string& name, const Mat3& value) {
    if (program == 0) return false;
    Uniform* uniform = Prepare(FindExact(name));
    return uniform && uniform->SetMat3(value);
}

bool OpenGL2Shader::SetMat4(const std::string& name, const Mat4& value) {
    if (program == 0) return false;
    Uniform* uniform = Prepare(FindExact(name));
    return uniform && uniform->SetMat4(value);
}

int OpenGL2Shader::GetInt(const std::string& name) {
    if (program == 0) return 0;
    Uniform* uniform = GetUniform(name);
    // Only a single int uniform is read; bools and samplers, also ints in GL, return 0 here, as
    // does a missing name.
    if (!uniform || uniform->type != GL_INT || uniform->size != 1) return 0;
    GLint value = 0;
    glGetUniformiv(program, uniform->location, &value);
    return value;
}

float OpenGL2Shader::GetFloat(const std::string& name) {
    float value = 0.0f;
    // A missing or mistyped uniform leaves the value at 0.
    ReadFloats(name, GL_FLOAT, &value, 1);
    return value;
}

bool OpenGL2Shader::ReadFloats(const std::string& name, unsigned int gltype, float* out,
                               int count) {
    if (program == 0) return false;
    Uniform* uniform = GetUniform(name);
    // Arrays, with size above 1, are refused, so only single values are read.
    if (!uniform || uniform->type != gltype || uniform->size != 1) return false;
    // glGetUniformfv writes the whole uniform, up to 16 floats for a 4x4 matrix, so a scratch
    // buffer takes it before count floats are copied out.
    float values[16] = {};
    glGetUniformfv(program, uniform->location, values);
    for (int i = 0; i < count; ++i) out[i] = values[i];
    return true;
}

Vec2 OpenGL2Shader::GetVec2(const std::string& name) {
    float v[2] = {};
    if (!ReadFloats(name, GL_FLOAT_VEC2, v, 2)) return Vec2();
    return Vec2(v[0], v[1]);
}

Vec3 OpenGL2Shader::GetVec3(const std::string& name) {
    float v[3] = {};
    if (!ReadFloats(name, GL_FLOAT_VEC3, v, 3)) return Vec3();
    return Vec3(v[0], v[1], v[2]);
}

Vec4 OpenGL2Shader::GetVec4(const std::string& name) {
    float v[4] = {};
    if (!ReadFloats(name, GL_FLOAT_VEC4, v, 4)) return Vec4();
    return Vec4(v[0], v[1], v[2], v[3]);
}

Mat3 OpenGL2Shader::GetMat3(const std::string& name) {
    float v[9] = {};
    if (!ReadFloats(name, GL_FLOAT_MAT3, v, 9)) return Mat3();
    // GLSL columns are the engine's rows.
    return Mat3(Vec3(v[0], v[1], v[2]), Vec3(v[3], v[4], v[5]), Vec3(v[6], v[7], v[8]));
}

Mat4 OpenGL2Shader::GetMat4(const std::string& name) {
    float v[16] = {};
    if (!ReadFloats(name, GL_FLOAT_MAT4, v, 16)) return Mat4();
    // As in GetMat3, each group of four floats from GL becomes one vector of the constructor.
    return Mat4(Vec4(v[0], v[1], v[2], v[3]), Vec4(v[4], v[5], v[6], v[7]),
                Vec4(v[8], v[9], v[10], v[11]), Vec4(v[12], v[13], v[14], v[15]));
}

Asset* OpenGL2Shader::Copy() {
    // The copy gets its own program compiled from the current sources rather than sharing this GL
    // program.
    auto* copy = new OpenGL2Shader();
    copy->owner = owner;
    copy->path = path;
    for (int stage = 0; stage < TessControl; ++stage) copy->sources[stage] = sources[stage];
    bool vertex = copy->Compile(Vertex);
    bool pixel = copy->Compile(Pixel);
    // Linking runs only when both stages compile; an empty stage compiles without an object and is
    // then not attached.
    if (vertex && pixel) copy->Link();
    return copy;
}

std::string OpenGL2Shader::TranslateSource(const std::string& source) {
    std::vector<std::string> lines;
    std::vector<std::string> input = String::Split(source, "\n");
    for (size_t number = 0; number < input.size(); ++number) {
        std::string line = input[number];
        size_t comment = line.find("//");
        // Everything after "//" is cut, even when it sits inside a string.
        if (comment != std::string::npos) line = line.substr(0, comment);
        if (line.find(';') != std::string::npos) {
            for (const std::string& piece : String::Split(line, ";")) {
                lines.push_back(piece + ";//line:" + String::FromNumber(int(number + 1)));
            }
        } else {
            lines.push_back(line);
        }
    }
    std::string result;
    for (std::string line : lines) {
        // Lines are trimmed first, so an indented directive is dropped as well.
        line = String::Trim(line);
        if (!line.empty() && line[0] == '#') continue;
        // The name is replaced as a substring, so it also changes inside a longer name.
        line = String::Replace(line, "VertexPosition", "gl_Position");
        if (!result.empty()) result += "\n";
        result += line;
    }
    return result;
}

}  // namespace engine
