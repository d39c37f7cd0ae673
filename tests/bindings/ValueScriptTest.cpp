// Every function of the value classes, Math and Transform called from a script and compared,
// exactly, with the same call made in C++.

#include "TestSupport.h"

#include "math/AABB.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Transform.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/dVec3.h"
#include "scene/Pivot.h"
#include "scripting/Interpreter.h"
#include "scripting/ScriptTypes.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace engine::test {

namespace {

// The numbers of a result, each written to full precision.
std::string Numbers(std::initializer_list<double> values) {
    std::string text;
    for (double value : values) {
        char number[40];
        // "%.17g" prints enough significant digits for any double to read back to the same value,
        // so results that differ only in the last bit of a float or double still print
        // differently. That is what makes each comparison exact: 0.1f widened to double prints as
        // 0.10000000149011612, not 0.1.
        std::snprintf(number, sizeof(number), "%.17g", value);
        // The first number gets no leading space and each later one gets exactly one, so Vec3(1,
        // 2, 3) becomes "1 2 3" on both the script side and the C++ side.
        text += (text.empty() ? "" : " ") + std::string(number);
    }
    return text;
}

// Each overload writes one kind of result in the form that both Evaluate and All produce. Floats
// reach Numbers widened to double, so a float component and the same value read back from Lua
// print the same digits.
std::string Text(double v) { return Numbers({v}); }
std::string Text(bool v) { return v ? "true" : "false"; }
// Strings are wrapped in single quotes, so a returned text "0.5" can never compare equal to the
// number 0.5.
std::string Text(const std::string& v) { return "'" + v + "'"; }
std::string Text(const Vec2& v) { return Numbers({v.x, v.y}); }
std::string Text(const Vec3& v) { return Numbers({v.x, v.y, v.z}); }
std::string Text(const Vec4& v) { return Numbers({v.x, v.y, v.z, v.w}); }
std::string Text(const dVec3& v) { return Numbers({v.x, v.y, v.z}); }
std::string Text(const Quat& v) { return Numbers({v.x, v.y, v.z, v.w}); }
std::string Text(const Plane& v) { return Numbers({v.a, v.b, v.c, v.d}); }
// A matrix is written member by member, as the vectors i, j, k (and t for Mat4), separated by " |
// ", so a mismatch shows which member differs.
std::string Text(const Mat3& v) { return Text(v.i) + " | " + Text(v.j) + " | " + Text(v.k); }
std::string Text(const Mat4& v) {
    return Text(v.i) + " | " + Text(v.j) + " | " + Text(v.k) + " | " + Text(v.t);
}
// The derived center, size and radius are written along with the corners, so a box whose derived
// fields were not recomputed shows up as a mismatch.
std::string Text(const AABB& v) {
    return Text(v.min) + " | " + Text(v.max) + " | " + Text(v.center) + " | " + Text(v.size) +
           " | " + Text(v.radius);
}

// The value at the top of the script stack in the form above.
std::string TextAt(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        // The cast fixes the Text(double) overload whatever type lua_Number is built with.
        case LUA_TNUMBER: return Text(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TBOOLEAN: return Text(lua_toboolean(L, index) != 0);
        case LUA_TSTRING: return Text(std::string(lua_tostring(L, index)));
        case LUA_TUSERDATA: break;
        // Any other plain Lua type writes only its type name, so a script result of nil gives
        // "nil" and a table gives "table".
        default: return lua_typename(L, lua_type(L, index));
    }
    // A userdata is turned into an engine object and matched against each value class in turn. A
    // null object fails every dynamic_cast and falls through to the last line, as any unlisted
    // class does, so the case fails instead of crashing.
    Object* object = Interpreter::ToObject(index);
    if (auto* v = dynamic_cast<Vec2*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<Vec3*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<Vec4*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<dVec3*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<Quat*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<Plane*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<Mat3*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<Mat4*>(object)) return Text(*v);
    if (auto* v = dynamic_cast<AABB*>(object)) return Text(*v);
    return "an object of another class";
}

// Runs "return <expression>" and writes all its results.
std::string Evaluate(const std::string& expression) {
    // The stack height is saved first so that both the error path and the success path can drop
    // everything they pushed and leave the stack as they found it.
    lua_State* L = Interpreter::GetState();
    int base = lua_gettop(L);
    std::string code = "return " + expression;
    // LUA_MULTRET keeps every result: "Vec2:new_local('0.1')" returns the vector and the text,
    // giving "x y, '0.1'". A load or run error comes back as "error: " plus Lua's message, which
    // then appears in the test's failure output.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::string error = lua_tostring(L, -1);
        lua_settop(L, base);
        return "error: " + error;
    }
    std::string text;
    // The results lie from base + 1 up to the top, and they are joined with ", ", the separator
    // All uses, so the two sides line up result for result.
    for (int i = base + 1; i <= lua_gettop(L); ++i)
        text += (text.empty() ? "" : ", ") + TextAt(L, i);
    lua_settop(L, base);
    return text;
}

// All writes C++ values in the same form as Evaluate, choosing the Text overload for each argument
// by its type: All(hit, v) gives "true, x y z".
template <typename... Results>
std::string All(const Results&... results) {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + Text(results)), ...);
    return text;
}

// A Case pairs Lua source (which may contain $M or $N) with a function that builds the expected
// text. The function runs only inside Check, after SetUp has made src and dst.
struct Case {
    std::string expression;
    std::function<std::string()> expected;
};

// Values shared by the cases: a turned, scaled and moved matrix and a box.
const char* const M = "Mat4(0.36, 0.48, -0.8, 0, -1.6, 1.2, 0, 0, 0.48, 0.64, 0.6, 0, 1, 2, 3, 1)";
Mat4 MatM() {
    return Mat4(0.36f, 0.48f, -0.8f, 0, -1.6f, 1.2f, 0, 0, 0.48f, 0.64f, 0.6f, 0, 1, 2, 3, 1);
}
// The first three groups are unit vectors, with the second and third pointing along the third and
// negative second axes, and the last holds -4, 5, 0.5. This text must stay in step with MatN, as
// M's text does with MatM.
const char* const N = "Mat4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -4, 5, 0.5, 1)";
Mat4 MatN() { return Mat4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -4, 5, 0.5f, 1); }

// Every "$M" and "$N" is replaced by its constructor text, so "$M.i + $N.t" becomes "Mat4(...).i +
// Mat4(...).t". Searching again from the start each time ends, because the inserted text contains
// no '$'.
std::string Replace(std::string text) {
    for (auto [name, value] : {std::pair{"$M", M}, std::pair{"$N", N}}) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
            // The 2 is the length of "$M" and of "$N".
            text.replace(at, 2, value);
        }
    }
    return text;
}

class ValueScript : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from a fresh script state, so globals and script-owned values from an
        // earlier test do not leak into this one.
        ResetScripts();
        // Entities standing for the spaces M and N.
        src = Pivot::Create();
        src->SetScale(1, 2, 1);
        src->SetRotation(30, 45, 10);
        src->SetPosition(1, 2, 3);
        dst = Pivot::Create();
        dst->SetRotation(-20, 0, 70);
        dst->SetPosition(-4, 5, 0.5f);
        // Both pivots become Lua globals, so a script case can name the same entities that the C++
        // lambdas receive through s and d.
        Interpreter::PushObject(src);
        Interpreter::SetGlobal("src");
        Interpreter::PushObject(dst);
        Interpreter::SetGlobal("dst");
    }
    void TearDown() override {
        // Balances the two Pivot::Create calls in SetUp.
        src->Release();
        dst->Release();
    }
    void Check(const std::vector<Case>& cases) {
        // EXPECT_EQ keeps going after a failure, so every case in the list is reported. The
        // message shows the expression before $M and $N are replaced, which keeps the report
        // short.
        for (const Case& c : cases) {
            EXPECT_EQ(Evaluate(Replace(c.expression)), c.expected()) << c.expression;
        }
    }
    Pivot* src = nullptr;
    Pivot* dst = nullptr;
};

TEST_F(ValueScript, VectorsGiveWhatTheEngineGives) {
    // The dVec3 values use 1.0 / 3, which a float cannot hold exactly, so a double result that
    // passed through float on the script side would print different digits. The mixed cases such
    // as a + db check the mixed-precision operators.
    Vec3 a(1.5f, -2.25f, 3), b(0.1f, 7, -0.3f);
    dVec3 da(1.0 / 3, -2.25, 3), db(0.1, 7, -0.3);
    Check({
        {"Vec2(1.5, -2)", [] { return All(Vec2(1.5f, -2)); }},
        {"Vec2:new_local('0.1')", [] { return All(Vec2(std::string("0.1")), std::string("0.1")); }},
        {"Vec2(3, 4):Normalize()", [] { return All(Vec2(3, 4).Normalize()); }},
        {"Vec2(0.1, 2):ToString()", [] { return All(Vec2(0.1f, 2).ToString()); }},
        {"Vec2(0.1, 2):Length()", [] { return All(static_cast<double>(Vec2(0.1f, 2).Length())); }},
        {"Vec2(0.1, 2):DistanceToPoint(Vec2(5, -1))",
         [] { return All(static_cast<double>(Vec2(0.1f, 2).DistanceToPoint(Vec2(5, -1)))); }},
        {"Vec3(0.1, 0.2)", [] { return All(Vec3(0.1f, 0.2f)); }},
        {"Vec3(dVec3(1/3, 2, 3))", [] { return All(Vec3(dVec3(1.0 / 3, 2, 3))); }},
        {"Vec3:new_local('0.1,0.2')",
         [] { return All(Vec3(std::string("0.1,0.2")), std::string("0.1,0.2")); }},
        {"Vec3(1.5, -2.25, 3) == Vec3(1.5, -2.25, 3)", [=] { return All(a == a); }},
        {"Vec3(1.5, -2.25, 3)[2]", [=] { return All(static_cast<double>(a[2])); }},
        {"Vec3(1.5, -2.25, 3) - Vec3(0.1, 7, -0.3)", [=] { return All(a - b); }},
        {"Vec3(1.5, -2.25, 3) + Vec3(0.1, 7, -0.3)", [=] { return All(a + b); }},
        {"Vec3(1.5, -2.25, 3) + dVec3(0.1, 7, -0.3)", [=] { return All(a + db); }},
        {"Vec3(1.5, -2.25, 3) * Vec3(0.1, 7, -0.3)", [=] { return All(a * b); }},
        {"Vec3(1.5, -2.25, 3) * 0.1", [=] { return All(a * 0.1f); }},
        {"Vec3(1.5, -2.25, 3) / Vec3(0.1, 7, -0.3)", [=] { return All(a / b); }},
        {"Vec3(1.5, -2.25, 3) / 0.3", [=] { return All(a / 0.3f); }},
        {"Vec3(1.5, -2.25, 3):xy()", [=] { return All(a.xy()); }},
        {"Vec3(1.5, -2.25, 3):zy()", [=] { return All(a.zy()); }},
        {"Vec3(1.5, -2.25, 3):xz()", [=] { return All(a.xz()); }},
        {"Vec3(1.5, -2.25, 3):Length()", [=] { return All(static_cast<double>(a.Length())); }},
        {"Vec3(1.5, -2.25, 3):Normalize()", [=] { return All(a.Normalize()); }},
        {"Vec3(1.5, -2.25, 3):Inverse()", [=] { return All(a.Inverse()); }},
        {"Vec3(1.5, -2.25, 3):DistanceToPoint(Vec3(0.1, 7, -0.3))",
         [=] { return All(static_cast<double>(a.DistanceToPoint(b))); }},
        {"Vec3(1.5, -2.25, 3):Cross(Vec3(0.1, 7, -0.3))", [=] { return All(a.Cross(b)); }},
        {"Vec3(1.5, -2.25, 3):Dot(Vec3(0.1, 7, -0.3))",
         [=] { return All(static_cast<double>(a.Dot(b))); }},
        {"$M.i:xy()", [=] { return All(MatM().i.xy()); }},
        {"$M.i:xyz()", [=] { return All(MatM().i.xyz()); }},
        {"$M.i + $N.t", [=] { return All(MatM().i + MatN().t); }},
        {"$M.t == $M.t", [=] { return All(MatM().t == MatM().t); }},
        {"$M.j * 0.1", [=] { return All(MatM().j * 0.1f); }},
        {"$M.i[1]", [=] { return All(static_cast<double>(MatM().i[1])); }},
        {"dVec3:new_local(1/3)",
         [] {
             // A number given where text is read reaches the constructor as Lua's "%.14g" text, so
             // 1/3 arrives as "0.33333333333333". That text is also the second result.
             return All(dVec3(std::string("0.33333333333333")), std::string("0.33333333333333"));
         }},
        {"dVec3:new_local(1/3, 0.1)", [] { return All(dVec3(1.0 / 3, 0.1), 1.0 / 3, 0.1); }},
        {"dVec3(Vec3(0.1, 0.2, 0.3))", [] { return All(dVec3(Vec3(0.1f, 0.2f, 0.3f))); }},
        {"dVec3(1/3, -2.25, 3) == dVec3(1/3, -2.25, 3)", [=] { return All(da == da); }},
        {"dVec3(1/3, -2.25, 3)[0]", [=] { return All(da[0]); }},
        {"dVec3(1/3, -2.25, 3) - dVec3(0.1, 7, -0.3)", [=] { return All(da - db); }},
        {"dVec3(1/3, -2.25, 3) - Vec3(0.1, 7, -0.3)", [=] { return All(da - b); }},
        {"dVec3(1/3, -2.25, 3) + dVec3(0.1, 7, -0.3)", [=] { return All(da + db); }},
        {"dVec3(1/3, -2.25, 3) + Vec3(0.1, 7, -0.3)", [=] { return All(da + b); }},
        {"dVec3(1/3, -2.25, 3) * dVec3(0.1, 7, -0.3)", [=] { return All(da * db); }},
        {"dVec3(1/3, -2.25, 3) * 0.1", [=] { return All(da * 0.1); }},
        {"dVec3(1/3, -2.25, 3) / dVec3(0.1, 7, -0.3)", [=] { return All(da / db); }},
        {"dVec3(1/3, -2.25, 3) / 0.3", [=] { return All(da / 0.3); }},
        {"dVec3(1/3, -2.25, 3):Length()", [=] { return All(static_cast<double>(da.Length())); }},
        {"dVec3(1/3, -2.25, 3):Normalize()", [=] { return All(da.Normalize()); }},
        {"dVec3(1/3, -2.25, 3):Inverse()", [=] { return All(da.Inverse()); }},
        {"dVec3(1/3, -2.25, 3):DistanceToPoint(dVec3(0.1, 7, -0.3))",
         [=] { return All(da.DistanceToPoint(db)); }},
        {"dVec3(1/3, -2.25, 3):DistanceToPoint(Vec3(0.1, 7, -0.3))",
         [=] { return All(da.DistanceToPoint(b)); }},
        {"dVec3(1/3, -2.25, 3):Cross(dVec3(0.1, 7, -0.3))", [=] { return All(da.Cross(db)); }},
        {"dVec3(1/3, -2.25, 3):Dot(dVec3(0.1, 7, -0.3))",
         [=] { return All(static_cast<double>(da.Dot(db))); }},
    });
}

TEST_F(ValueScript, MathAndPlanesGiveWhatTheEngineGives) {
    // f widens each float result explicitly so that it is written by Text(double), the same way a
    // script number holding that float is written.
    auto f = [](float v) { return static_cast<double>(v); };
    Plane p(0.3f, -0.4f, 1.2f, 0.7f);
    Check({
        {"Math:Hex(48879)", [] { return All(Math::Hex(48879)); }},
        {"Math:Sin(33.3)",
         [] {
             // The angle is listed as a second result after the sine, since the script call
             // returns two values. The same holds for Cos and Tan below.
             double a = 33.3;
             return All(Math::Sin(a), a);
         }},
        {"Math:Cos(33.3)",
         [] {
             double a = 33.3;
             return All(Math::Cos(a), a);
         }},
        {"Math:Tan(33.3)",
         [] {
             double a = 33.3;
             return All(Math::Tan(a), a);
         }},
        {"Math:ASin(0.3)", [=] { return All(f(Math::ASin(0.3f))); }},
        {"Math:ACos(0.3)", [=] { return All(f(Math::ACos(0.3f))); }},
        {"Math:ATan(0.3)", [=] { return All(f(Math::ATan(0.3f))); }},
        {"Math:ATan2(0.3, -0.7)", [=] { return All(f(Math::ATan2(0.3f, -0.7f))); }},
        {"Math:Degrees(0.3)", [=] { return All(f(Math::Degrees(0.3f))); }},
        {"Math:Radians(33.3)", [=] { return All(f(Math::Radians(33.3f))); }},
        {"Math:IncAngle(10, 340.5, 7.5)", [=] { return All(f(Math::IncAngle(10, 340.5f, 7.5f))); }},
        {"Math:Pow2(1000)", [] { return All(static_cast<double>(Math::Pow2(1000))); }},
        {"Math:Round(-0.7)", [=] { return All(f(Math::Round(-0.7f))); }},
        {"Math:Sgn(-0.7)", [=] { return All(f(Math::Sgn(-0.7f))); }},
        {"Math:Clamp(0.7, 0.1, 0.3)", [=] { return All(f(Math::Clamp(0.7f, 0.1f, 0.3f))); }},
        {"Math:Inc(0.7, 0.1, 0.3)", [=] { return All(f(Math::Inc(0.7f, 0.1f, 0.3f))); }},
        {"Math:Curve(0.7, 0.1, 3)", [=] { return All(f(Math::Curve(0.7f, 0.1f, 3))); }},
        {"Math:CurveAngle(10, 340.5, 3)", [=] { return All(f(Math::CurveAngle(10, 340.5f, 3))); }},
        {"Math:Mod(-7.3, 2)", [] { return All(Math::Mod(-7.3, 2)); }},
        {"Math:Min(0.7, 0.1)", [=] { return All(f(Math::Min(0.7f, 0.1f))); }},
        {"Math:Max(0.7, 0.1)", [=] { return All(f(Math::Max(0.7f, 0.1f))); }},
        {"Math:Abs(-0.7)", [=] { return All(f(Math::Abs(-0.7f))); }},
        {"Plane:new_local()", [] { return All(Plane()); }},
        {"Plane(0.3, -0.4, 1.2, 0.7)", [=] { return All(p); }},
        {"Plane(Vec3(1, 2, 3), Vec3(0.3, -0.4, 1.2))",
         [] { return All(Plane(Vec3(1, 2, 3), Vec3(0.3f, -0.4f, 1.2f))); }},
        {"Plane(0.3, -0.4, 1.2, 0.7):Inverse()", [=] { return All(p.Inverse()); }},
        {"Plane(0.3, -0.4, 1.2, 0.7):DistanceToPoint(Vec3(1, 2, 3))",
         [=] { return All(f(p.DistanceToPoint(Vec3(1, 2, 3)))); }},
        {"Plane(0.3, -0.4, 1.2, 0.7):DistanceToPoint(1, 2, 3)",
         [=] { return All(f(p.DistanceToPoint(1, 2, 3))); }},
        {"(function() local q = Plane(0.3, -0.4, 1.2, 0.7) q:Invert() return q end)()",
         [=] {
             // Invert changes its plane in place. The script therefore copies p into a local,
             // inverts it and returns it, and the C++ side does the same to the copy q.
             Plane q = p;
             q.Invert();
             return All(q);
         }},
        {"(function() local q = Plane(0.3, -0.4, 1.2, 0.7) q:Normalize() return q end)()",
         [=] {
             Plane q = p;
             q.Normalize();
             return All(q);
         }},
        {"(function() local v = Vec3() return Plane(0.3, -0.4, 1.2, 0.7):IntersectsLine("
         "Vec3(0, 0, 1), Vec3(0.5, 1, -4), v), v end)()",
         [=] {
             // IntersectsLine writes the hit point into its last argument. The script passes a
             // Vec3 and returns it after the boolean, which checks that the write reaches the
             // script's own value.
             Vec3 v;
             bool hit = p.IntersectsLine(Vec3(0, 0, 1), Vec3(0.5f, 1, -4), v);
             return All(hit, v);
         }},
        {"Plane(0.3, -0.4, 1.2, 0.7):IntersectsPlanes(Plane(1, 0, 0.1, -2), Plane(0, 1, 0.3, 1))",
         [=] { return All(p.IntersectsPlanes(Plane(1, 0, 0.1f, -2), Plane(0, 1, 0.3f, 1))); }},
    });
}

TEST_F(ValueScript, MatricesAndQuaternionsGiveWhatTheEngineGives) {
    // The rows of m3 are the first three groups of M without their fourth numbers, and m3text must
    // spell the same numbers.
    Mat3 m3(Vec3(0.36f, 0.48f, -0.8f), Vec3(-1.6f, 1.2f, 0), Vec3(0.48f, 0.64f, 0.6f));
    const char* m3text = "Mat3(Vec3(0.36, 0.48, -0.8), Vec3(-1.6, 1.2, 0), Vec3(0.48, 0.64, 0.6))";
    Quat q(0.1f, 0.2f, -0.3f, 0.9f), r(-0.5f, 0.1f, 0.4f, 0.7f);
    std::vector<Case> cases = {
        {"Mat3()", [] { return All(Mat3()); }},
        {"Mat3($M)", [] { return All(Mat3(MatM())); }},
        {"Mat4()", [] { return All(Mat4()); }},
        {"Mat4(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9), Vec3(0.1, 0.2, 0.3))",
         [] {
             return All(Mat4(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9), Vec3(0.1f, 0.2f, 0.3f)));
         }},
        {"Mat4($M.t, $M.k, $M.j, $M.i)",
         [] { return All(Mat4(MatM().t, MatM().k, MatM().j, MatM().i)); }},
        {"Mat4:new_local('0.1,0.2,0.3,0.4,0.5')",
         [] {
             return All(Mat4(std::string("0.1,0.2,0.3,0.4,0.5")),
                        std::string("0.1,0.2,0.3,0.4,0.5"));
         }},
        {"Mat4(0.5, 0.25)", [] { return All(Mat4(0.5f, 0.25f)); }},
        {"$M * Vec3(0.1, -2, 5)", [] { return All(MatM() * Vec3(0.1f, -2, 5)); }},
        {"$M * $N", [] { return All(MatM() * MatN()); }},
        {"$M == $N", [] { return All(MatM() == MatN()); }},
        {"$M[3]", [] { return All(MatM()[3]); }},
        {"$M:Transpose()", [] { return All(MatM().Transpose()); }},
        {"$M:Inverse()", [] { return All(MatM().Inverse()); }},
        {"$M:GetTranslation()", [] { return All(MatM().GetTranslation()); }},
        {"$M:GetRotation()", [] { return All(MatM().GetRotation()); }},
        {"$M:GetScale()", [] { return All(MatM().GetScale()); }},
        {"$M:GetQuaternion()", [] { return All(MatM().GetQuaternion()); }},
        {"$M:Normalize()", [] { return All(MatM().Normalize()); }},
        {"Quat()", [] { return All(Quat()); }},
        {"Quat(0.1, 0.2, -0.3, 0.9)", [=] { return All(q); }},
        {"Quat(Vec3(30, 45, 10))", [] { return All(Quat(Vec3(30, 45, 10))); }},
        {"Quat(33, Vec3(0.3, 0.4, 1.2))", [] { return All(Quat(33, Vec3(0.3f, 0.4f, 1.2f))); }},
        {"Quat:new_local('0.1,0.2')",
         [] { return All(Quat(std::string("0.1,0.2")), std::string("0.1,0.2")); }},
        {"Quat(0.1, 0.2, -0.3, 0.9):ToString()", [=] { return All(Quat(q).ToString()); }},
        {"Quat(0.1, 0.2, -0.3, 0.9):Inverse()", [=] { return All(q.Inverse()); }},
        {"Quat(0.1, 0.2, -0.3, 0.9):Multiply(Quat(-0.5, 0.1, 0.4, 0.7))",
         [=] { return All(q.Multiply(r)); }},
        {"Quat(0.1, 0.2, -0.3, 0.9):Normalize()", [=] { return All(q.Normalize()); }},
        {"Quat(0.1, 0.2, -0.3, 0.9):Slerp(Quat(-0.5, 0.1, 0.4, 0.7), 0.3)",
         [=] { return All(q.Slerp(r, 0.3f)); }},
    };
    // As a std::string, m3s can be joined with the suffixes below. Its cases are checked after the
    // main list, in a second call to Check.
    std::string m3s = m3text;
    // In the indexing case, wrapping m3[1] in Vec3 makes the expected side written as a Vec3, the
    // form the script's result is compared in.
    std::vector<Case> mat3 = {
        {m3s, [=] { return All(m3); }},
        {m3s + " * Mat3($M)", [=] { return All(m3 * Mat3(MatM())); }},
        {m3s + "[1]", [=] { return All(Vec3(m3[1])); }},
        {m3s + ":Transpose()", [=] { return All(m3.Transpose()); }},
        {m3s + ":Inverse()", [=] { return All(m3.Inverse()); }},
    };
    Check(cases);
    Check(mat3);
}

TEST_F(ValueScript, BoxesGiveWhatTheEngineGives) {
    AABB box(Vec3(0.1f, -2, 3), Vec3(1.5f, 0.5f, 7));
    std::string text = "AABB(Vec3(0.1, -2, 3), Vec3(1.5, 0.5, 7))";
    // Results that are not boolean, such as IntersectsPlane's, are cast to double, because Lua
    // returns them as numbers and Text(double) writes them the same way.
    Check({
        {"AABB()", [] { return All(AABB()); }},
        {text, [=] { return All(box); }},
        {"AABB(1.5, 0.5, 7, 0.1, -2, 3)", [] { return All(AABB(1.5f, 0.5f, 7, 0.1f, -2, 3)); }},
        {"(function() local b = " + text + " b.max = Vec3(9, 9, 9) b:Update() return b end)()",
         [=] {
             // The script changes max and then calls Update to recompute the derived fields, and
             // the C++ side repeats this on a copy, so the two outputs must agree on the derived
             // values too.
             AABB b = box;
             b.max = Vec3(9, 9, 9);
             b.Update();
             return All(b);
         }},
        {text + ":IntersectsPoint(Vec3(1.6, 0, 5), 0.1)",
         [=] { return All(box.IntersectsPoint(Vec3(1.6f, 0, 5), 0.1f)); }},
        {text + ":IntersectsAABB(AABB(1.55, 0, 0, 2, 1, 4), 0.05)",
         [=] { return All(box.IntersectsAABB(AABB(1.55f, 0, 0, 2, 1, 4), 0.05f)); }},
        {text + ":IntersectsPlane(Plane(0, 0, 1, -5))",
         [=] { return All(static_cast<double>(box.IntersectsPlane(Plane(0, 0, 1, -5)))); }},
        {text + ":IntersectsLine(Vec3(-1, -1, 0), Vec3(3, 0, 9), 0.2)",
         [=] { return All(box.IntersectsLine(Vec3(-1, -1, 0), Vec3(3, 0, 9), 0.2f)); }},
        {text + ":DistanceToPoint(Vec3(4, 4, 4), 0.5)",
         [=] { return All(static_cast<double>(box.DistanceToPoint(Vec3(4, 4, 4), 0.5f))); }},
    });
}

TEST_F(ValueScript, TransformsGiveWhatTheEngineGives) {
    Vec3 v(0.3f, -1.2f, 2.5f);
    Quat q(0.1f, 0.2f, -0.3f, 0.9f);
    Plane p(0.3f, -0.4f, 1.2f, 0.7f);
    // Copying the members into locals lets the [=] lambdas capture the pointers themselves rather
    // than this, and the Entity* type selects Transform's entity overloads.
    Entity* s = src;
    Entity* d = dst;
    // In the nil cases, static_cast<Entity*>(nullptr) gives the null pointer the type that picks
    // the entity overload, matching the nil the script passes.
    Check({
        {"Transform:Point(Vec3(0.3, -1.2, 2.5), src, dst)",
         [=] { return All(Transform::Point(v, s, d)); }},
        {"Transform:Vector(Vec3(0.3, -1.2, 2.5), src, nil)",
         [=] { return All(Transform::Vector(v, s, static_cast<Entity*>(nullptr))); }},
        {"Transform:Normal(Vec3(0.3, -1.2, 2.5), nil, dst)",
         [=] { return All(Transform::Normal(v, static_cast<Entity*>(nullptr), d)); }},
        {"Transform:Rotation(Vec3(0.3, -1.2, 2.5), src, dst)",
         [=] { return All(Transform::Rotation(v, s, d)); }},
        {"Transform:Rotation(Quat(0.1, 0.2, -0.3, 0.9), src, dst)",
         [=] { return All(Transform::Rotation(q, s, d)); }},
        {"Transform:Plane(Plane(0.3, -0.4, 1.2, 0.7), src, dst)",
         [=] { return All(Transform::Plane(p, s, d)); }},
        {"Transform:Point(0.3, -1.2, 2.5, src, dst)",
         [=] { return All(Transform::Point(0.3f, -1.2f, 2.5f, s, d)); }},
        {"Transform:Vector(0.3, -1.2, 2.5, src, dst)",
         [=] { return All(Transform::Vector(0.3f, -1.2f, 2.5f, s, d)); }},
        {"Transform:Normal(0.3, -1.2, 2.5, src, dst)",
         [=] { return All(Transform::Normal(0.3f, -1.2f, 2.5f, s, d)); }},
        {"Transform:Rotation(0.3, -1.2, 2.5, src, dst)",
         [=] { return All(Transform::Rotation(0.3f, -1.2f, 2.5f, s, d)); }},
        {"Transform:Point(Vec3(0.3, -1.2, 2.5), $M, $N)",
         [=] { return All(Transform::Point(v, MatM(), MatN())); }},
        {"Transform:Vector(Vec3(0.3, -1.2, 2.5), $M, $N)",
         [=] { return All(Transform::Vector(v, MatM(), MatN())); }},
        {"Transform:Normal(Vec3(0.3, -1.2, 2.5), $M, $N)",
         [=] { return All(Transform::Normal(v, MatM(), MatN())); }},
        {"Transform:Rotation(Vec3(0.3, -1.2, 2.5), $M, $N)",
         [=] { return All(Transform::Rotation(v, MatM(), MatN())); }},
        {"Transform:Rotation(Quat(0.1, 0.2, -0.3, 0.9), $M, $N)",
         [=] { return All(Transform::Rotation(q, MatM(), MatN())); }},
        {"Transform:Plane(Plane(0.3, -0.4, 1.2, 0.7), $M, $N)",
         [=] { return All(Transform::Plane(p, MatM(), MatN())); }},
        {"Transform:Point(0.3, -1.2, 2.5, $M, $N)",
         [=] { return All(Transform::Point(0.3f, -1.2f, 2.5f, MatM(), MatN())); }},
        {"Transform:Vector(0.3, -1.2, 2.5, $M, $N)",
         [=] { return All(Transform::Vector(0.3f, -1.2f, 2.5f, MatM(), MatN())); }},
        {"Transform:Normal(0.3, -1.2, 2.5, $M, $N)",
         [=] { return All(Transform::Normal(0.3f, -1.2f, 2.5f, MatM(), MatN())); }},
        {"Transform:Rotation(0.3, -1.2, 2.5, $M, $N)",
         [=] { return All(Transform::Rotation(0.3f, -1.2f, 2.5f, MatM(), MatN())); }},
    });
}

// What the engine hands a script: a copy under its own type name that the script's collector
// owns; a box's copy is rebuilt from its corners, so stale derived fields do not travel.
TEST_F(ValueScript, PushedValuesAreScriptOwnedCopies) {
    Vec2 v2(1.5f, -2);
    Vec4 v4(0.1f, 2, -3, 4);
    Mat3 m3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 0.5f));
    Mat4 m4 = MatM();
    // Only the corners are set, so this box's center, size and radius keep their default values.
    // built is constructed from the same corners and computes them, and the box case expects
    // built's text, which shows that the pushed copy was rebuilt from its corners.
    AABB box;
    box.min = Vec3(-1, 0, 2);
    box.max = Vec3(3, 4, 6);
    AABB built(box.min, box.max);
    // original holds the address of the C++ value, so the test can check that the script received
    // a different object.
    struct Push {
        std::string type;
        std::function<void()> push;
        const Object* original;
        std::string expected;
    };
    const std::vector<Push> pushes = {
        {"Vec2", [&] { Interpreter::PushVec2(v2); }, &v2, All(v2)},
        {"Vec4", [&] { Interpreter::PushVec4(v4); }, &v4, All(v4)},
        {"Mat3", [&] { Interpreter::PushMat3(m3); }, &m3, All(m3)},
        {"Mat4", [&] { Interpreter::PushMat4(m4); }, &m4, All(m4)},
        {"AABB", [&] { Interpreter::PushAABB(box); }, &box, All(built)},
    };
    lua_State* L = Interpreter::GetState();
    for (const Push& p : pushes) {
        // The base is read again for each value. Each push must add exactly one stack entry;
        // ASSERT stops the test otherwise, because the steps after it read the top of the stack.
        int base = Interpreter::GetStackSize();
        p.push();
        ASSERT_EQ(Interpreter::GetStackSize(), base + 1) << p.type;
        // With no index, ToObject reads the value just pushed.
        Object* copy = Interpreter::ToObject();
        EXPECT_NE(copy, p.original) << p.type;
        EXPECT_TRUE(ScriptTypes::IsScriptOwned(L, copy)) << p.type;
        Interpreter::SetGlobal("pushed");
        // tolua.type gives the type name the copy is registered under, so the Vec2 case expects
        // "'Vec2', 1.5 -2".
        EXPECT_EQ(Evaluate("tolua.type(pushed), pushed"), "'" + p.type + "', " + p.expected);
        // Restores the stack height, so the next push starts from the same base.
        Interpreter::SetStackSize(base);
    }
    // Clearing the global leaves the last copy unreferenced, so collecting now lets the script's
    // collector delete it inside this test.
    ASSERT_TRUE(Interpreter::ExecuteString("pushed = nil"));
    Interpreter::CollectGarbage();
}

// A number given where a text is read goes over as Lua's "%.14g" text: under a locale with a
// decimal comma that text must keep its point, or the text constructors split 2.5 into 2 and 5.
TEST_F(ValueScript, NumbersReadAsTextKeepThePointUnderACommaLocale) {
    // The locale change lasts as long as comma does.
    CommaLocale comma;
    // The test is skipped, not failed, on a system with no locale that uses a decimal comma.
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma";
    // Each case passes a number where text is read. Quat:new_local(0.5) expects all four
    // components to be 0.5, and each new_local case also returns its text.
    Check({
        {"Vec2:new_local(0.5)", [] { return All(Vec2(0.5f), std::string("0.5")); }},
        {"Vec3:new_local(2.5)", [] { return All(Vec3(2.5f), std::string("2.5")); }},
        {"Vec3(-1.25)", [] { return All(Vec3(-1.25f)); }},
        {"dVec3:new_local(1/3)",
         [] { return All(dVec3(0.33333333333333), std::string("0.33333333333333")); }},
        {"Quat:new_local(0.5)",
         [] { return All(Quat(0.5f, 0.5f, 0.5f, 0.5f), std::string("0.5")); }},
        // A uniform's name, given back by the single-value and the array forms alike.
        {"(function() local s = Shader:Create() "
         "local r = {(select(2, s:SetFloat(2.5, 1))), (select(2, s:SetVec2(0.5, {1, 2}, 1)))} "
         "s:Release() return unpack(r) end)()",
         [] { return All(std::string("2.5"), std::string("0.5")); }},
    });
}

}  // namespace

}  // namespace engine::test
