/*
 * Creates and loads collision shapes for the current physics driver. Load hands off to the
 * driver's asset loader, and Reload reads a file that has a header and a version number.
 * PartReader then reads the file's parts, checks each one, and adds hulls and meshes to the same
 * shape through the driver. The primitive, hull, mesh and decomposition creators check their input
 * before the back end sees it, and the surface forms turn a surface into plain arrays first.
 * GetSurface rebuilds the cached surface from the mesh arrays only when surfacestale is set.
 */
#include "physics/Shape.h"

#include "core/FileSystem.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "geometry/Surface.h"
#include "math/Math.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "physics/PhysicsDriver.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine {

namespace {

constexpr int ShapeFileVersion = 2;

// The physics library's hull computer crashes or never returns on NaN or infinite points.
bool AllFinite(const std::vector<Vec3>& points) {
    return std::all_of(points.begin(), points.end(), [](const Vec3& p) { return p.IsFinite(); });
}

// Every corner of every triangle is one of the vertices; false, with an error line, otherwise.
bool TrianglesInRange(const std::vector<Vec3>& vertices, const std::vector<int>& triangles) {
    // The vertex count is widened to long long so that the comparison does not narrow a size that
    // may exceed the int range.
    const long long count = static_cast<long long>(vertices.size());
    auto known = [&](int v) { return v >= 0 && v < count; };
    // An empty triangle list passes, since all_of is true on an empty range.
    if (std::all_of(triangles.begin(), triangles.end(), known)) return true;
    System::Print("Error: Mesh triangle names a missing vertex.");
    return false;
}

// A surface's vertex positions and its triangles' vertex indices; false, with an error line,
// for a null surface.
bool SurfaceMesh(Surface* surface, std::vector<Vec3>& vertices, std::vector<int>& triangles) {
    if (!surface) {
        System::Print("Error: A shape needs a surface.");
        return false;
    }
    int count = surface->CountVertices();
    vertices.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) vertices.push_back(surface->GetVertexPosition(i));
    int triangleCount = surface->CountTriangles();
    triangles.reserve(static_cast<size_t>(triangleCount) * 3);
    for (int t = 0; t < triangleCount; ++t) {
        int corners[3];
        for (int corner = 0; corner < 3; ++corner) corners[corner] = surface->GetTriangleVertex(t, corner);
        // The library indexes the vertex list unchecked.
        if (std::all_of(corners, corners + 3, [&](int v) { return v >= 0 && v < count; })) {
            triangles.insert(triangles.end(), corners, corners + 3);
        }
    }
    return true;
}

// Reads the parts of a shape file after its header. Every count and index is checked before it
// sizes anything, so a damaged file fails with one line instead of looping or crashing.
class PartReader {
public:
    PartReader(Stream* stream, Shape* shape, PhysicsDriver* driver)
        : stream(stream), shape(shape), driver(driver) {}

    bool ReadParts() {
        int parts = 0;
        // Each part is at least its 4-byte type, so a part count larger than the remaining bytes
        // divided by 4 fails here, before the loop starts.
        if (!ReadCount(parts, 4)) return false;
        for (int n = 0; n < parts; ++n) {
            if (!Need(4)) return false;
            const int parttype = stream->ReadInt();
            // Every part sets the shape's type, so a file with several parts leaves the type of
            // the last one.
            shape->type = parttype;
            if (parttype == Shape::ConvexHullType) {
                if (!ReadHull()) return false;
            } else if (parttype == Shape::PolyMeshType) {
                if (!ReadMesh()) return false;
            } else {
                // The part has no size field, so nothing after it could be read in step.
                return Fail("Error: Unknown shape file part type.");
            }
        }
        return true;
    }

private:
    bool Fail(const std::string& message) {
        System::Print(message);
        return false;
    }

    int Remaining() { return stream->GetSize() - stream->GetPos(); }

    // The byte count is long long so that count times record size cannot overflow; for example,
    // 200,000,000 points times 12 bytes is 2.4 billion, which is past the int range.
    bool Need(long long bytes) {
        if (bytes > Remaining()) return Fail("Error: Shape file is truncated.");
        return true;
    }

    // A count of records of the given size, all of which must still be in the file.
    bool ReadCount(int& count, int recordsize) {
        if (!Need(4)) return false;
        count = stream->ReadInt();
        if (count < 0) return Fail("Error: Invalid count in shape file.");
        return Need(static_cast<long long>(count) * recordsize);
    }

    bool ReadPoints(int count, std::vector<Vec3>& points) {
        // The size was already checked against the remaining bytes, so resizing here cannot claim
        // memory the file could not fill.
        points.resize(count);
        for (Vec3& p : points) {
            p.x = stream->ReadFloat();
            p.y = stream->ReadFloat();
            p.z = stream->ReadFloat();
        }
        if (!AllFinite(points)) return Fail("Error: Invalid coordinate in shape file.");
        return true;
    }

    bool ReadHull() {
        int count = 0;
        // Each hull point takes 12 bytes, three floats.
        if (!ReadCount(count, 12)) return false;
        std::vector<Vec3> points;
        if (!ReadPoints(count, points)) return false;
        // The part is added to this shape, and the pointer the driver returns is not needed.
        driver->CreateConvexHullShape(points, shape);
        return true;
    }

    bool ReadMesh() {
        int vertexcount = 0;
        int trianglecount = 0;
        if (!Need(8)) return false;
        vertexcount = stream->ReadInt();
        trianglecount = stream->ReadInt();
        if (vertexcount < 0 || trianglecount < 0) return Fail("Error: Invalid count in shape file.");
        // Each vertex takes three floats and each triangle three ints, 12 bytes each; for example,
        // 4 vertices and 2 triangles need 72 bytes.
        if (!Need(12LL * vertexcount + 12LL * trianglecount)) return false;
        std::vector<Vec3> vertices;
        if (!ReadPoints(vertexcount, vertices)) return false;
        std::vector<int> triangles(3 * static_cast<size_t>(trianglecount));
        for (int& index : triangles) {
            index = stream->ReadInt();
            // Indices are checked as they are read, and the first one out of range fails the whole
            // file.
            if (index < 0 || index >= vertexcount) return Fail("Error: Invalid vertex index in shape file.");
        }
        driver->CreatePolyMeshShape(vertices, triangles, shape);
        return true;
    }

    Stream* stream;
    Shape* shape;
    PhysicsDriver* driver;
};

}  // namespace

Shape::Shape() = default;

Shape::~Shape() { ReleaseSurface(); }

void Shape::ReleaseSurface() {
    if (surface) surface->Release();
    surface = nullptr;
    // Clearing surfacestale makes GetSurface build only once: it calls this before building, so
    // the next call returns the cached surface.
    surfacestale = false;
}

std::string Shape::GetClassName() { return "Shape"; }

Shape* Shape::Load(const std::string& path, int flags) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    if (!driver) return nullptr;
    Driver::AssetKind kind;
    kind.name = "shape";
    // The asset loader makes a bare shape of the back end's class through this function, and the
    // announce function prints the resolved path.
    kind.create = [driver] { return driver->CreateShape(); };
    kind.announce = [](const std::string& real) { System::Print("Loading shape \"" + real + "...\""); };
    return static_cast<Shape*>(driver->LoadAsset(path, flags, kind));
}

bool Shape::Reload(int flags) {
    // A shape without a path cannot be read again, so it is returned unchanged.
    if (path.empty()) return false;
    // The shape is emptied before reading, so any failure below leaves a shape with type None and
    // no surface.
    Reset();
    const int time = FileSystem::GetFileTime(path);
    std::unique_ptr<Stream> stream(FileSystem::ReadFile(path));
    if (!stream) {
        System::Print("Error: Failed to read file \"" + path + "\".");
        return false;
    }
    // The file time is stored once the file has opened, even if its header or parts fail later.
    filetime = time;
    if (stream->ReadString() != "PHY") {
        System::Print("Error: Shape file header not found.");
        return false;
    }
    if (stream->ReadInt() != ShapeFileVersion) {
        System::Print("Error: Unsupported shape file version.");
        return false;
    }
    // Parts are made by the driver that owns this shape, or by the current driver when it has
    // none.
    PhysicsDriver* driver = static_cast<PhysicsDriver*>(owner ? owner : PhysicsDriver::GetCurrent());
    PartReader reader(stream.get(), this, driver);
    if (!reader.ReadParts()) {
        // Parts already added before the failure are discarded along with the rest.
        Reset();
        return false;
    }
    Finish();
    return true;
}

void Shape::Reset() {
    type = None;
    ReleaseSurface();
    meshpositions.clear();
    meshnormals.clear();
    meshindices.clear();
}

Surface* Shape::GetSurface() {
    if (!surfacestale) return surface;
    ReleaseSurface();
    surface = Surface::Create();
    if (!surface) return nullptr;
    const Vec2 none(0, 0);
    const Vec4 white(1, 1, 1, 1);
    for (size_t n = 0; n < meshpositions.size(); ++n) {
        // meshnormals is read at the same index, so it must be at least as long as meshpositions.
        surface->AddVertex(meshpositions[n], meshnormals[n], none, none, white);
    }
    // Only whole triples are read; with 7 indices, triangles start at 0 and 3, and index 6 is
    // ignored.
    for (size_t n = 0; n + 2 < meshindices.size(); n += 3) {
        surface->AddTriangle(meshindices[n], meshindices[n + 1], meshindices[n + 2]);
    }
    return surface;
}

Surface* Shape::GetTrianglesInAABB(const AABB& box) { return nullptr; }

namespace {

// Every creator asks the current driver, and has nothing to make without one.
template <typename Make>
Shape* WithDriver(Make make) {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    return driver ? make(driver) : nullptr;
}

// The library quietly drops a body whose shape has a NaN or infinite size or placement.
template <typename Make>
Shape* Primitive(std::initializer_list<float> values, Make make) {
    // All nine values are checked, the angles as well as the sizes and the position.
    if (!Math::AllFinite(values)) {
        System::Print("Error: Shape size or placement is not a finite number.");
        return nullptr;
    }
    return WithDriver(make);
}

}  // namespace

Shape* Shape::Box(float x, float y, float z, float pitch, float yaw, float roll, float width, float height,
                  float depth) {
    // The lambda captures by reference, which is safe here because Primitive calls it before this
    // function returns.
    return Primitive({x, y, z, pitch, yaw, roll, width, height, depth}, [&](PhysicsDriver* d) {
        return d->CreateBoxShape(x, y, z, pitch, yaw, roll, width, height, depth);
    });
}

Shape* Shape::Cylinder(float x, float y, float z, float pitch, float yaw, float roll, float width,
                       float height, float depth) {
    return Primitive({x, y, z, pitch, yaw, roll, width, height, depth}, [&](PhysicsDriver* d) {
        return d->CreateCylinderShape(x, y, z, pitch, yaw, roll, width, height, depth);
    });
}

Shape* Shape::Cone(float x, float y, float z, float pitch, float yaw, float roll, float width, float height,
                   float depth) {
    return Primitive({x, y, z, pitch, yaw, roll, width, height, depth}, [&](PhysicsDriver* d) {
        return d->CreateConeShape(x, y, z, pitch, yaw, roll, width, height, depth);
    });
}

Shape* Shape::Sphere(float x, float y, float z, float pitch, float yaw, float roll, float width,
                     float height, float depth) {
    return Primitive({x, y, z, pitch, yaw, roll, width, height, depth}, [&](PhysicsDriver* d) {
        return d->CreateSphereShape(x, y, z, pitch, yaw, roll, width, height, depth);
    });
}

Shape* Shape::ConvexHull(const std::vector<Vec3>& points) {
    if (!AllFinite(points)) {
        System::Print("Error: Convex hull point is not a finite number.");
        return nullptr;
    }
    return WithDriver([&](PhysicsDriver* d) { return d->CreateConvexHullShape(points, nullptr); });
}

Shape* Shape::PolyMesh(const std::vector<Vec3>& vertices, const std::vector<int>& triangles) {
    // The library reads the corners unchecked.
    if (!TrianglesInRange(vertices, triangles)) return nullptr;
    // A null target makes the back end create a new shape instead of adding a part to an existing
    // one.
    return WithDriver([&](PhysicsDriver* d) { return d->CreatePolyMeshShape(vertices, triangles, nullptr); });
}

Shape* Shape::ConvexDecomposition(const std::vector<Vec3>& vertices, const std::vector<int>& triangles) {
    if (!TrianglesInRange(vertices, triangles)) return nullptr;
    return WithDriver([&](PhysicsDriver* d) { return d->CreateConvexDecompositionShape(vertices, triangles); });
}

Shape* Shape::ConvexHull(Surface* surface) {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    // The hull is built from every vertex of the surface, whichever triangles use it.
    return SurfaceMesh(surface, vertices, triangles) ? ConvexHull(vertices) : nullptr;
}

Shape* Shape::PolyMesh(Surface* surface) {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    // Triangles with an index out of range were already dropped, so the range check in the array
    // form passes.
    return SurfaceMesh(surface, vertices, triangles) ? PolyMesh(vertices, triangles) : nullptr;
}

Shape* Shape::ConvexDecomposition(Surface* surface) {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    return SurfaceMesh(surface, vertices, triangles) ? ConvexDecomposition(vertices, triangles) : nullptr;
}

}  // namespace engine
