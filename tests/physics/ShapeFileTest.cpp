/*
 * Tests Shape::Load against shape files that ShapeFile builds in memory and saves into temporary
 * directories. A file is the text PHY with its terminating zero, then a version, a part count and
 * that many parts. A part is either type 5 (a hull): a point count and its points. Or it is type 6
 * (a mesh): a vertex count, a triangle count, the vertices and three indices per triangle. The
 * tests check the parts, type and box that come back, caching through the current physics driver,
 * the errors printed for damaged input, reloading, and how loaded shapes collide in a
 * SteppedWorld.
 */
#include "core/Asset.h"
#include "physics/Collision.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"

#include "SteppedWorld.h"
#include "TestSupport.h"

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>

namespace engine {
namespace {

// Builds a shape file byte by byte, little-endian.
class ShapeFile {
public:
    // Copies the terminating zero as well, so "PHY" takes four bytes.
    ShapeFile& Text(const char* text) {
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    // Appends the four bytes of value in the order they lie in memory.
    ShapeFile& Int(int value) { return Raw(&value, 4); }
    ShapeFile& Ints(std::initializer_list<int> values) {
        for (int value : values) Int(value);
        return *this;
    }
    ShapeFile& Float(float value) { return Raw(&value, 4); }
    ShapeFile& Point(float x, float y, float z) { return Float(x).Float(y).Float(z); }
    ShapeFile& Header(int version = 2) { return Text("PHY").Int(version); }
    // Bit 0 of n picks the sign of x, bit 1 picks y and bit 2 picks z. For example, n = 5 gives
    // (1, -1, 1). Together the eight points are the corners of the cube from -1 to 1.
    ShapeFile& Cube() {
        Int(5).Int(8);
        for (int n = 0; n < 8; ++n) Point(n & 1 ? 1.0f : -1.0f, n & 2 ? 1.0f : -1.0f, n & 4 ? 1.0f : -1.0f);
        return *this;
    }
    // A hull part of the points.
    ShapeFile& Hull(std::initializer_list<Vec3> points) {
        Int(5).Int(static_cast<int>(points.size()));
        for (const Vec3& p : points) Point(p.x, p.y, p.z);
        return *this;
    }
    // A mesh part of one triangle over a, b and c, with the indices given.
    ShapeFile& Triangle(const Vec3& a, const Vec3& b, const Vec3& c, int i, int j, int k) {
        // The counts 3 and 1 give three vertices and one triangle. The indices are written as
        // given, so tests can put them out of range.
        return Ints({6, 3, 1})
            .Point(a.x, a.y, a.z)
            .Point(b.x, b.y, b.z)
            .Point(c.x, c.y, c.z)
            .Ints({i, j, k});
    }
    // A flat square in the plane y = 0, from -2 to 2 in x and z, split into triangles 0,2,1 and
    // 0,3,2.
    ShapeFile& Quad() { return Int(6).Int(4).Int(2).Point(-2, 0, -2).Point(2, 0, -2).Point(2, 0, 2).Point(-2, 0, 2).Int(0).Int(2).Int(1).Int(0).Int(3).Int(2); }
    // Drops count bytes from the end to make a truncated file. count must not exceed the bytes
    // written so far.
    ShapeFile& Cut(size_t count) {
        bytes.resize(bytes.size() - count);
        return *this;
    }
    std::string Save(const test::TempDir& dir, const std::string& name) const {
        const std::string path = dir.File(name);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    ShapeFile& Raw(const void* data, size_t size) {
        auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    std::vector<unsigned char> bytes;
};

TEST(ShapeFile, ReadsHullAndMeshParts) {
    test::TempDir dir;
    // The cube's 12 triangles appear in meshindices beside the quad's 2. The box takes x and z
    // from the quad and y from the cube, and the presence of a mesh part makes the type
    // PolyMeshType.
    const std::string path = ShapeFile().Header().Int(2).Cube().Quad().Save(dir, "two.phy");
    test::PrintCapture capture;
    Shape* shape = Shape::Load(path);
    ASSERT_NE(shape, nullptr);
    // Only the loading line is printed on success, with the closing quote after the dots as
    // written.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Loading shape \"" + path + "...\""});
    EXPECT_EQ(shape->type, Shape::PolyMeshType);
    EXPECT_EQ(shape->CountParts(), 2);
    EXPECT_EQ(shape->meshindices.size() / 3, 12u + 2u);
    EXPECT_EQ(shape->aabb.min, Vec3(-2, -1, -2));
    EXPECT_EQ(shape->aabb.max, Vec3(2, 1, 2));
    EXPECT_EQ(shape->path, path);
    EXPECT_GT(shape->filetime, 0);
    shape->Release();
}

TEST(ShapeFile, LoadsAreCachedUnlessUnmanaged) {
    test::TempDir dir;
    const std::string path = ShapeFile().Header().Int(1).Cube().Save(dir, "Cube.phy");
    // A default load is cached by path in the current driver, so a second load returns the same
    // shape with one more reference.
    Shape* first = Shape::Load(path);
    ASSERT_NE(first, nullptr);
    Shape* second = Shape::Load(path);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRefCount(), 2);
    // Unmanaged builds a separate shape outside the cache. A file of a single hull gives
    // ConvexHullType.
    Shape* own = Shape::Load(path, Asset::Unmanaged);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, first);
    EXPECT_EQ(own->type, Shape::ConvexHullType);
    own->Release();
    second->Release();
    first->Release();
    // Once its last reference is released, the cached shape can no longer be found under its path.
    EXPECT_EQ(PhysicsDriver::GetCurrent()->FindAsset(path), nullptr);
}

TEST(ShapeFile, EmptyFileOfNoParts) {
    test::TempDir dir;
    // A part count of zero loads: the shape has type None, no parts and no indices.
    Shape* shape = Shape::Load(ShapeFile().Header().Int(0).Save(dir, "empty.phy"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->type, Shape::None);
    EXPECT_EQ(shape->CountParts(), 0);
    EXPECT_TRUE(shape->meshindices.empty());
    shape->Release();
}

TEST(ShapeFile, DamagedFilesAreRejected) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        ShapeFile file;
        std::string message;
    };
    // Each case pairs a layout with the one error line printed between the loading and failure
    // lines. A huge point count cannot fit in the bytes that follow, so it is reported as
    // truncation, while negative counts are invalid. In "missing part" two parts are declared but
    // only one is given. In "unknown part" the first part has type 7, so loading fails before the
    // cube is read.
    const Case cases[] = {
        {"header", ShapeFile().Text("PHX").Int(2).Int(0), "Error: Shape file header not found."},
        {"version 1", ShapeFile().Header(1).Int(0), "Error: Unsupported shape file version."},
        {"version 3", ShapeFile().Header(3).Int(0), "Error: Unsupported shape file version."},
        {"no part count", ShapeFile().Header(), "Error: Shape file is truncated."},
        {"missing part", ShapeFile().Header().Int(2).Cube(), "Error: Shape file is truncated."},
        {"short points", ShapeFile().Header().Int(1).Cube().Cut(4),
         "Error: Shape file is truncated."},
        {"huge point count", ShapeFile().Header().Int(1).Int(5).Int(0x7fffffff),
         "Error: Shape file is truncated."},
        {"negative point count", ShapeFile().Header().Int(1).Int(5).Int(-3),
         "Error: Invalid count in shape file."},
        {"negative part count", ShapeFile().Header().Int(-1),
         "Error: Invalid count in shape file."},
        {"negative triangles", ShapeFile().Header().Int(1).Int(6).Int(0).Int(-1),
         "Error: Invalid count in shape file."},
        {"negative vertices", ShapeFile().Header().Int(1).Int(6).Int(-1).Int(1),
         "Error: Invalid count in shape file."},
        {"short triangles", ShapeFile().Header().Int(1).Quad().Cut(1),
         "Error: Shape file is truncated."},
        {"index out of range",
         ShapeFile().Header().Int(1).Triangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, 1, 3),
         "Error: Invalid vertex index in shape file."},
        {"negative index",
         ShapeFile().Header().Int(1).Triangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, -1, 2),
         "Error: Invalid vertex index in shape file."},
        {"unknown part", ShapeFile().Header().Int(2).Int(7).Cube(),
         "Error: Unknown shape file part type."},
        // Non-finite points never reach the physics library, whose hull computer crashes or
        // loops on them.
        {"nan hull point",
         ShapeFile().Header().Int(1).Hull({{0, nan, nan}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
         "Error: Invalid coordinate in shape file."},
        {"nan bits hull point",
         ShapeFile().Header().Ints({1, 5, 4, 0, static_cast<int>(0xfffffc00u), -1, 0x3f8000ff, 0, 0,
                                    0, 0, 0x3f800000, 0, 0x3f800000, 0x3f800000, 0}),
         "Error: Invalid coordinate in shape file."},
        {"infinite hull point",
         ShapeFile().Header().Int(1).Hull({{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
         "Error: Invalid coordinate in shape file."},
        {"nan mesh vertex",
         ShapeFile().Header().Int(1).Triangle({0, nan, 0}, {1, 0, 0}, {0, 0, 1}, 0, 1, 2),
         "Error: Invalid coordinate in shape file."},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.file.Save(dir, std::string(c.name) + ".phy");
        test::PrintCapture capture;
        // Every failure returns null, prints exactly three lines and leaves nothing cached under
        // the path.
        EXPECT_EQ(Shape::Load(path), nullptr);
        EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Loading shape \"" + path + "...\"", c.message,
                                                              "Error: Failed to load shape \"" + path + "\""}));
        EXPECT_EQ(PhysicsDriver::GetCurrent()->FindAsset(path), nullptr);
    }
}

TEST(ShapeFile, MissingFile) {
    test::TempDir dir;
    const std::string path = dir.File("none.phy");
    test::PrintCapture capture;
    EXPECT_EQ(Shape::Load(path), nullptr);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Loading shape \"" + path + "...\"",
                                                          "Error: Failed to read file \"" + path + "\".",
                                                          "Error: Failed to load shape \"" + path + "\""}));
}

TEST(ShapeFile, CreateNewKeepsTheEmptyShape) {
    test::TempDir dir;
    // Cut(8) drops the cube's last two floats. With CreateNew, loading still returns a shape of
    // type None with no parts, and caches it under the path.
    const std::string path = ShapeFile().Header().Int(1).Cube().Cut(8).Save(dir, "cut.phy");
    Shape* shape = Shape::Load(path, Asset::CreateNew);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->type, Shape::None);
    EXPECT_EQ(shape->CountParts(), 0);
    EXPECT_EQ(PhysicsDriver::GetCurrent()->FindAsset(path), shape);
    shape->Release();
}

TEST(ShapeFile, ReloadReplacesEveryPart) {
    test::TempDir dir;
    const std::string path = ShapeFile().Header().Int(2).Cube().Cube().Save(dir, "re.phy");
    Shape* shape = Shape::Load(path);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->CountParts(), 2);
    // Overwrites the same path with a single quad. Reload(0) refills the same object, and both
    // cubes vanish from the parts, type, triangles and box.
    ShapeFile().Header().Int(1).Quad().Save(dir, "re.phy");
    EXPECT_TRUE(shape->Reload(0));
    EXPECT_EQ(shape->CountParts(), 1);
    EXPECT_EQ(shape->type, Shape::PolyMeshType);
    EXPECT_EQ(shape->meshindices.size() / 3, 2u);
    EXPECT_EQ(shape->aabb.min, Vec3(-2, 0, -2));
    EXPECT_EQ(shape->aabb.max, Vec3(2, 0, 2));
    shape->Release();
}

// Each part is finished as it is added: a file of a few hundred kilobytes of hulls rebuilt every
// earlier hull's triangles and box at each part, and took minutes to load.
TEST(ShapeFile, ThousandsOfPartsAreEachBuiltOnce) {
    // The nth box spans x from n to n + 1, then the quad follows. That gives 12 triangles per box
    // plus 2, and a box from the quad's -2 out to the last box's x of 5000.
    constexpr int Parts = 5000;
    ShapeFile file;
    file.Header().Int(Parts + 1);
    for (int n = 0; n < Parts; ++n) {
        file.Int(5).Int(8);
        for (int k = 0; k < 8; ++k) file.Point(k & 1 ? float(n + 1) : float(n), k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f);
    }
    file.Quad();
    test::TempDir dir;
    Shape* shape = Shape::Load(file.Save(dir, "many.phy"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->CountParts(), Parts + 1);
    EXPECT_EQ(shape->meshindices.size() / 3, 12u * Parts + 2u);
    // Positions and normals must stay the same length however many parts are appended.
    EXPECT_EQ(shape->meshpositions.size(), shape->meshnormals.size());
    EXPECT_EQ(shape->aabb.min, Vec3(-2, -1, -2));
    EXPECT_EQ(shape->aabb.max, Vec3(float(Parts), 1, 2));
    shape->Release();
}

// Random mixes of hull and mesh parts come back with every part and the box of their points;
// random byte flips and cuts of such files load or fail with nothing cached.
TEST(ShapeFile, RandomPartsComeBackAsWritten) {
    test::TempDir dir;
    // Fixed seeds make every run build and damage the same files.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto real = [&](float lo, float hi) {
            return std::uniform_real_distribution<float>(lo, hi)(rng);
        };
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int parts = pick(1, 5);
        ShapeFile file;
        file.Header().Int(parts);
        // The bounds start at plus and minus 1e9, so the first point extended replaces both.
        Vec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        auto extend = [&](const Vec3& p) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        };
        // type ends up as the kind of the last part written, and the loaded shape's type is
        // expected to match it.
        int type = Shape::None;
        for (int part = 0; part < parts; ++part) {
            const Vec3 centre(real(-20, 20), real(-20, 20), real(-20, 20));
            if (pick(0, 1)) {
                type = Shape::ConvexHullType;
                // A box's corners and random points inside it: the box is the hull's.
                const Vec3 half(real(0.5f, 3), real(0.5f, 3), real(0.5f, 3));
                // Inner points lie within 0.4 of each half extent from the centre, inside the
                // corners. They cannot widen the box, so they are never passed to extend.
                const int inner = pick(0, 10);
                file.Int(5).Int(8 + inner);
                for (int n = 0; n < 8; ++n) {
                    const Vec3 p(centre.x + (n & 1 ? half.x : -half.x),
                                 centre.y + (n & 2 ? half.y : -half.y),
                                 centre.z + (n & 4 ? half.z : -half.z));
                    file.Point(p.x, p.y, p.z);
                    extend(p);
                }
                for (int n = 0; n < inner; ++n) {
                    file.Point(centre.x + real(-0.4f, 0.4f) * half.x,
                               centre.y + real(-0.4f, 0.4f) * half.y,
                               centre.z + real(-0.4f, 0.4f) * half.z);
                }
            } else {
                type = Shape::PolyMeshType;
                const int vertices = pick(3, 12), extra = pick(0, 8);
                std::vector<Vec3> points;
                for (int n = 0; n < vertices; ++n) {
                    points.emplace_back(centre.x + real(-3, 3), centre.y + real(-3, 3),
                                        centre.z + real(-3, 3));
                    extend(points.back());
                }
                // A fan of neighbours names every vertex; the rest at random, three distinct
                // corners each.
                file.Int(6).Int(vertices).Int(vertices + extra);
                for (const Vec3& p : points) file.Point(p.x, p.y, p.z);
                // Triangle t names t, t + 1 and t + 2 modulo vertices, so every vertex is used at
                // least once.
                for (int t = 0; t < vertices; ++t)
                    file.Int(t).Int((t + 1) % vertices).Int((t + 2) % vertices);
                for (int t = 0; t < extra; ++t) {
                    // Adding 1 to vertices - 2 to a never wraps back onto a, so b differs from a.
                    // The loop then steps c past a and b, which ends because there are at least
                    // three vertices. With three vertices, b is always a + 1.
                    const int a = pick(0, vertices - 1), b = (a + pick(1, vertices - 2)) % vertices;
                    int c = pick(0, vertices - 1);
                    while (c == a || c == b) c = (c + 1) % vertices;
                    file.Int(a).Int(b).Int(c);
                }
            }
        }
        const std::string path = file.Save(dir, "random" + std::to_string(seed) + ".phy");
        {
            test::PrintCapture capture;
            Shape* shape = Shape::Load(path, Asset::Unmanaged);
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->type, type);
            EXPECT_EQ(shape->CountParts(), parts);
            for (int k = 0; k < 3; ++k) {
                // The 1e-3 tolerance allows for float rounding of the random coordinates.
                EXPECT_NEAR(shape->aabb.min[k], lo[k], 1e-3) << k;
                EXPECT_NEAR(shape->aabb.max[k], hi[k], 1e-3) << k;
            }
            shape->Release();
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        for (int flip = 0; flip < 200; ++flip) {
            // Every damaged copy is written to one path, replacing the copy before it.
            const std::string damaged = test::Damaged(bytes, flip, rng);
            const std::string damagedpath = dir.File("damaged.phy");
            std::ofstream(damagedpath, std::ios::binary)
                .write(damaged.data(), std::streamsize(damaged.size()));
            test::PrintCapture capture;
            // A managed load, so any caching would show. A damaged file that still loads may lose
            // parts but never gains any.
            Shape* shape = Shape::Load(damagedpath);
            if (shape) {
                EXPECT_LE(shape->CountParts(), parts) << flip;
                shape->Release();
            }
            EXPECT_EQ(PhysicsDriver::GetCurrent()->FindAsset(damagedpath), nullptr) << flip;
        }
    }
}

using ShapeFileWorld = test::SteppedWorld;

// A shape of several parts becomes a compound, which takes convex parts only: the mesh of a
// hull-and-mesh file holds nothing up, while the same mesh alone does, as scaled.
TEST_F(ShapeFileWorld, MeshPartsCollideOnlyInAShapeOfTheirOwn) {
    test::TempDir dir;
    const struct {
        std::string path;
        bool holds;
    } cases[] = {
        {ShapeFile().Header().Int(2).Cube().Quad().Save(dir, "both.phy"), false},
        {ShapeFile().Header().Int(1).Quad().Save(dir, "mesh.phy"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        test::PrintCapture capture;
        auto* floor = new test::Block();
        floor->SetShape(Keep(Shape::Load(c.path)));
        floor->SetCollisionType(Collision::Scene);
        // Scaled by 2 in x and z, the quad spans -4 to 4. A box at 3.3, 3.3 is therefore over it,
        // but outside the cube's scaled reach of 2.
        floor->SetScale(2, 1, 2);
        // Over the mesh as scaled, clear of the cube and of the mesh as it was.
        test::Block* box = Box(Vec3(3.3f, 2, 3.3f), 1, Vec3(0.5f));
        // After 90 frames, a box held up by the mesh rests near y 0.25, and one that is not held
        // up has fallen below -2.
        Frame(90);
        if (c.holds) {
            EXPECT_NEAR(box->GetPosition(true).y, 0.25f, 0.05f);
        } else {
            EXPECT_LT(box->GetPosition(true).y, -2);
        }
        box->Release();
        floor->Release();
        // One more frame runs after the releases, before the next case builds its own floor.
        Frame();
    }
}

}  // namespace
}  // namespace engine
