// The ready-made models. Vertex and triangle order is fixed: picking, texturing and any code
// that indexes the vertices rely on it.
#include "geometry/Model.h"

#include "geometry/Surface.h"
#include "math/Math.h"

namespace engine {

// Creates the model under the parent and gives it one surface. The surface is null when no model
// was made, and every caller then returns the model as it is.
std::pair<Model*, Surface*> Model::StartPrimitive(Entity* parent) {
    Model* model = Create(parent);
    return {model, model ? model->AddSurface() : nullptr};
}

Model* Model::Box(Entity* parent) { return Box(1, 1, 1, parent); }

Model* Model::Box(float size, Entity* parent) { return Box(size, size, size, parent); }

// Each face gets its own four vertices, 24 in all, so that a corner shared by three faces can
// carry each face's normal and texture coordinates. There are 12 triangles, and the box is centred
// on the origin.
Model* Model::Box(float width, float height, float depth, Entity* parent) {
    auto [model, surface] = StartPrimitive(parent);
    if (!surface) return model;
    const float X = width / 2, Y = height / 2, Z = depth / 2;
    struct Face {
        Vec3 normal;
        Vec3 corners[4];
        // Picks which of the two index orders the face uses. For face 2, b is 8, so its triangles
        // are (10, 9, 8) and (11, 10, 8).
        bool clockwise;  // (0, 1, 2), (0, 2, 3) against (2, 1, 0), (3, 2, 0)
    };
    const Face faces[6] = {
        {{0, 0, -1}, {{-X, -Y, -Z}, {-X, Y, -Z}, {X, Y, -Z}, {X, -Y, -Z}}, true},
        {{0, 0, 1}, {{-X, -Y, Z}, {-X, Y, Z}, {X, Y, Z}, {X, -Y, Z}}, false},
        {{-1, 0, 0}, {{-X, -Y, -Z}, {-X, Y, -Z}, {-X, Y, Z}, {-X, -Y, Z}}, false},
        {{1, 0, 0}, {{X, -Y, -Z}, {X, Y, -Z}, {X, Y, Z}, {X, -Y, Z}}, true},
        {{0, -1, 0}, {{-X, -Y, -Z}, {-X, -Y, Z}, {X, -Y, Z}, {X, -Y, -Z}}, false},
        {{0, 1, 0}, {{-X, Y, -Z}, {-X, Y, Z}, {X, Y, Z}, {X, Y, -Z}}, true},
    };
    // Every face uses the same four corner coordinates, so the whole texture is shown once on each
    // face.
    const Vec2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        for (int v = 0; v < 4; ++v) surface->AddVertex(face.corners[v], face.normal, uv[v]);
        int b = f * 4;
        if (face.clockwise) {
            surface->AddTriangle(b, b + 1, b + 2);
            surface->AddTriangle(b, b + 2, b + 3);
        } else {
            surface->AddTriangle(b + 2, b + 1, b);
            surface->AddTriangle(b + 3, b + 2, b);
        }
    }
    // Tangents are worked out from positions, normals and coordinates together, so this can only
    // run once every vertex and triangle has been added. The arrays are uploaded last.
    surface->UpdateTangentsAndBinormals();
    surface->Update(false);
    surface->UploadArrays();
    model->FinishPrimitive();
    return model;
}

Model* Model::Cone(int segments, Entity* parent) {
    if (segments < 3) return nullptr;
    // Each of the segments + 1 steps adds three vertices, and each step after the first adds two
    // triangles. For 3 segments that is 12 vertices and 18 indices.
    Surface::CheckCapacity(3.0 * (segments + 1.0), 6.0 * segments);
    auto [model, surface] = StartPrimitive(parent);
    if (!surface) return model;
    const Vec3 down(0, -1, 0);
    // The loop runs to i == segments, so the seam at 360 degrees gets its own vertices, matching
    // those at 0. Each step adds the apex with the side normal, a rim vertex with the side normal,
    // and the same rim point with the downward normal.
    for (int i = 0; i <= segments; ++i) {
        float a = static_cast<float>(i) / segments * 360;
        float cx = Math::Cos(a) * 0.5f;
        float sz = Math::Sin(a) * 0.5f;
        Vec3 side = Vec3(Math::Cos(a), 1, Math::Sin(a)).Normalize();
        surface->AddVertex(Vec3(0, 0.5f, 0), side);
        surface->AddVertex(Vec3(cx, -0.5f, sz), side);
        surface->AddVertex(Vec3(cx, -0.5f, sz), down);
        if (i > 0) {
            // The side triangle joins this step's apex and rim to the previous rim. The base
            // triangle is a fan from vertex 2, the first rim vertex with the down normal.
            surface->AddTriangle(3 * i, 3 * i + 1, 3 * (i - 1) + 1);
            surface->AddTriangle(3 * i + 2, 2, 3 * (i - 1) + 2);
        }
    }
    surface->Update(false);
    surface->UploadArrays();
    model->FinishPrimitive();
    return model;
}

Model* Model::Cylinder(int segments, Entity* parent) {
    if (segments < 3) return nullptr;
    // The caps have 4n vertices in total and 2(n - 1) triangles, and the sides have 2n triangles.
    // That is 12n - 6 indices, so 3 segments give 12 vertices and 30 indices.
    Surface::CheckCapacity(4.0 * segments, 12.0 * segments - 6);
    auto [model, surface] = StartPrimitive(parent);
    if (!surface) return model;
    const int n = segments;
    auto x = [n](int i) { return Math::Cos(static_cast<float>(i) / n * 360) * 0.5f; };
    auto z = [n](int i) { return Math::Sin(static_cast<float>(i) / n * 360) * 0.5f; };
    for (int i = 0; i < n; ++i) {
        // The bottom cap is vertices 0 to n-1, fanned from vertex 0. The top cap that follows is
        // fanned from vertex n.
        int v = surface->AddVertex(Vec3(x(i), -0.5f, z(i)), Vec3(0, -1, 0));
        if (i > 0) surface->AddTriangle(v, 0, v - 1);
    }
    for (int i = 0; i < n; ++i) {
        int v = surface->AddVertex(Vec3(x(i), 0.5f, z(i)), Vec3(0, 1, 0));
        if (i > 0) surface->AddTriangle(v, v - 1, n);
    }
    const int b = surface->CountVertices();
    int e = b;
    for (int i = 0; i <= n; ++i) {
        if (i < n) {
            // The side normal keeps the rim's length of 0.5.
            Vec3 normal(x(i), 0, z(i));
            surface->AddVertex(Vec3(x(i), 0.5f, z(i)), normal);
            // The side vertices come in pairs, top then bottom, so e is the newest bottom vertex.
            // e - 1 is its top, and e - 2 and e - 3 are the previous bottom and top.
            e = surface->AddVertex(Vec3(x(i), -0.5f, z(i)), normal);
            if (i > 0) {
                surface->AddTriangle(e, e - 2, e - 1);
                surface->AddTriangle(e - 3, e - 1, e - 2);
            }
        } else {
            // This closes the side by joining the last pair, e and e - 1, back to the first pair,
            // b + 1 and b.
            surface->AddTriangle(b, b + 1, e);
            surface->AddTriangle(b, e, e - 1);
        }
    }
    surface->Update(false);
    surface->UploadArrays();
    model->FinishPrimitive();
    return model;
}

Model* Model::Sphere(int segments, Entity* parent) {
    if (segments < 2) return nullptr;
    // At most 2n columns of 6 + 4 (n - 2) vertices and 2 + 2 (n - 2) triangles.
    const double columns = 2.0 * segments, rows = segments - 2.0;
    Surface::CheckCapacity(columns * (6 + 4 * rows), columns * (2 + 2 * rows) * 3);
    auto [model, surface] = StartPrimitive(parent);
    if (!surface) return model;
    const int n = segments;
    // Each step covers 180/n degrees, which gives 2n columns around the sphere and n rows from
    // pole to pole. With 4 segments, r is 45 and there are 8 columns.
    const float r = 360.0f / (2 * n);
    const float du = 1.0f / (2 * n);
    const Vec3 top(0, 0.5f, 0), bottom(0, -0.5f, 0);
    // Ring k lies k*r degrees down from the top pole, at height cos/2 and radius sin/2.
    auto ring = [r](int k, float phi) {
        float y = Math::Cos(k * r) * 0.5f;
        float rho = Math::Sin(k * r) * 0.5f;
        return Vec3(-Math::Cos(phi) * rho, y, Math::Sin(phi) * rho);
    };
    auto add = [surface = surface](const Vec3& p, float u, float v) { return surface->AddVertex(p, Vec3(), Vec2(u, v)); };
    float s = 1;
    float phi = 90;
    // With 2 segments, ring 1 is the equator, so each column is just one top triangle and one
    // bottom triangle.
    if (n == 2) {
        for (int column = 0; column < 4; ++column) {
            // Each column has its own pole vertices, with u placed halfway across the column. The
            // u coordinate runs from 1 down to 0 as phi turns.
            int t = add(top, s - du / 2, 0);
            int bt = add(bottom, s - du / 2, 1);
            int a = add(ring(1, phi), s, 0.5f);
            phi += r;
            if (phi >= 360) phi -= 360;
            s -= du;
            int b = add(ring(1, phi), s, 0.5f);
            surface->AddTriangle(t, a, b);
            surface->AddTriangle(b, a, bt);
        }
    } else {
        const float first = 1.0f / n, last = 1 - 1.0f / n;
        for (int column = 0; column < 2 * n; ++column) {
            int t = add(top, s - du / 2, 0);
            int bt = add(bottom, s - du / 2, 1);
            int ua = add(ring(1, phi), s, first);
            int la = add(ring(n - 1, phi), s, last);
            phi += r;
            s -= du;
            int ub = add(ring(1, phi), s, first);
            int lb = add(ring(n - 1, phi), s, last);
            surface->AddTriangle(t, ua, ub);
            surface->AddTriangle(lb, la, bt);
        }
        // The bands between ring j and ring j + 1 start again from the same seam as the caps did.
        s = 1;
        phi = 90;
        for (int column = 0; column < 2 * n; ++column) {
            for (int j = 1; j <= n - 2; ++j) {
                float v0 = static_cast<float>(j) / n, v1 = static_cast<float>(j + 1) / n;
                int ua = add(ring(j, phi), s, v0);
                int la = add(ring(j + 1, phi), s, v1);
                int ub = add(ring(j, phi + r), s - du, v0);
                int lb = add(ring(j + 1, phi + r), s - du, v1);
                surface->AddTriangle(ub, ua, la);
                surface->AddTriangle(lb, ub, la);
            }
            s -= du;
            phi += r;
        }
    }
    int count = surface->CountVertices();
    // Vertices were added without normals. Because the sphere is centred on the origin, each
    // normal is its position made unit length.
    for (int i = 0; i < count; ++i) surface->SetVertexNormal(i, surface->GetVertexPosition(i).Normalize());
    surface->UpdateTangentsAndBinormals();
    surface->UploadArrays();
    // The bounds are set straight to the sphere's extent, half a unit each way.
    surface->aabb.min = Vec3(-0.5f, -0.5f, -0.5f);
    surface->aabb.max = Vec3(0.5f, 0.5f, 0.5f);
    surface->aabb.Update();
    model->FinishPrimitive();
    return model;
}

void Model::FinishPrimitive() {
    // This needs the model to have at least one surface, which StartPrimitive provides. The bounds
    // come from the first surface only.
    localaabb = surfaces.front()->GetAABB();
    globalaabb = localaabb;
    UpdateOctreeNode(false);
}

}  // namespace engine
