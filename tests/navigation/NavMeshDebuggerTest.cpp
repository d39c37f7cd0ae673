/*
 * Tests how NavMeshDebugger turns Recast debug-draw batches into surfaces, and how navigation
 * tiles and cameras use it. Each batch runs begin, vertex calls and end, after which the open
 * surface is closed; only triangle and quad batches leave a surface, all sharing one material
 * loaded on first need. The later tests build tiles in a navigation world and check the one debug
 * surface each tile keeps, its replacement on rebuild, and that a camera in navigation debug mode
 * draws those surfaces.
 */
#include "core/FileSystem.h"
#include "geometry/Surface.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Window.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMeshDebugger.h"
#include "navigation/NavTile.h"
#include "scene/Camera.h"

#include "GLTest.h"
#include "NavScene.h"
#include "TestSupport.h"
#include "DataDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace engine {
namespace {

using test::Block;

// Runs one Recast batch of the primitive with count vertices.
void Batch(NavMeshDebugger& debugger, duDebugDrawPrimitives primitive, int count) {
    debugger.begin(primitive, 2);
    for (int v = 0; v < count; ++v) {
        // A fan of points around the origin: no three in a row on one line.
        const float a = float(v) * 0.7f;
        // Every vertex is passed an opaque green colour; the tests below find white on the surface
        // all the same.
        debugger.vertex(std::cos(a) * float(v + 1), 0, std::sin(a) * float(v + 1), 0xff00ff00u);
    }
    debugger.end();
}

class NavMeshDebuggerTest : public test::GLTest {
protected:
    test::InDataDir indata;
};

TEST_F(NavMeshDebuggerTest, TriangleAndQuadBatchesBecomeSurfaces) {
    const struct {
        duDebugDrawPrimitives primitive;
        int vertices;
        int surfaces;
        int triangles;
    } cases[] = {
        {DU_DRAW_TRIS, 7, 1, 2},  {DU_DRAW_TRIS, 3, 1, 1},   {DU_DRAW_TRIS, 0, 0, 0},
        {DU_DRAW_QUADS, 8, 1, 4}, {DU_DRAW_QUADS, 6, 1, 2},  {DU_DRAW_LINES, 6, 0, 0},
        {DU_DRAW_POINTS, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.primitive) + " " + std::to_string(c.vertices));
        NavMeshDebugger debugger;
        Batch(debugger, c.primitive, c.vertices);
        // After end no surface is left open.
        EXPECT_EQ(debugger.current, nullptr);
        ASSERT_EQ(int(debugger.surfaces.size()), c.surfaces);
        if (!c.surfaces) continue;
        Surface* surface = debugger.surfaces.front();
        EXPECT_EQ(surface->CountVertices(), c.vertices);
        EXPECT_EQ(surface->CountTriangles(), c.triangles);
        EXPECT_EQ(surface->drawmode, Surface::Triangles);
        ASSERT_NE(surface->GetMaterial(), nullptr);
        EXPECT_EQ(surface->GetMaterial(), debugger.material);
        EXPECT_EQ(FileSystem::RealPath("Materials/Common/NavMesh.mat"),
                  debugger.material->GetPath());
        EXPECT_EQ(surface->GetVertexColor(0), Vec4(1, 1, 1, 1));
        if (c.primitive == DU_DRAW_TRIS) {
            // Flat: each triangle's vertices carry its normal; a leftover vertex none.
            for (int t = 0; t < c.triangles; ++t) {
                for (int v = 3 * t; v < 3 * t + 3; ++v) {
                    EXPECT_EQ(surface->GetVertexNormal(v), surface->GetTriangleNormal(t));
                }
            }
            if (c.vertices % 3) {
                EXPECT_EQ(surface->GetVertexNormal(c.vertices - 1), Vec3(0, 0, 0));
            }
        } else {
            // A quad 0,1,2,3 is split into (0,1,2) and (2,3,0); triangle 1 is the second half of
            // the first quad.
            EXPECT_EQ(surface->GetTriangleVertex(1, 0), 2);
            EXPECT_EQ(surface->GetTriangleVertex(1, 1), 3);
            EXPECT_EQ(surface->GetTriangleVertex(1, 2), 0);
        }
    }
}

TEST_F(NavMeshDebuggerTest, ColourIsRandomAndHalfTransparent) {
    NavMeshDebugger a, b;
    EXPECT_EQ(a.color.w, 0.5f);
    // Two debuggers made one after the other get different colours, so the colour is not a
    // constant.
    EXPECT_NE(a.color, b.color);
    for (float c : {a.color.x, a.color.y, a.color.z}) {
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 1);
    }
}

TEST_F(NavMeshDebuggerTest, ClearAndDestructionReleaseTheSurfaces) {
    auto* debugger = new NavMeshDebugger;
    Batch(*debugger, DU_DRAW_TRIS, 3);
    Surface* surface = debugger->surfaces.front();
    surface->AddRef();
    debugger->Clear();
    EXPECT_TRUE(debugger->surfaces.empty());
    // Clear drops the debugger's reference; the one left is the AddRef above.
    EXPECT_EQ(surface->GetRefCount(), 1);
    surface->Release();
    Batch(*debugger, DU_DRAW_TRIS, 3);
    Material* material = debugger->material;
    material->AddRef();
    const int references = material->GetRefCount();
    delete debugger;
    // The debugger's own reference and its surface's.
    EXPECT_EQ(material->GetRefCount(), references - 2);
    material->Release();
}

TEST_F(NavMeshDebuggerTest, MissingMaterialIsLookedForOnce) {
    // From the parent directory the material's relative path no longer resolves.
    ASSERT_TRUE(FileSystem::ChangeDir(".."));
    test::PrintCapture printed;
    NavMeshDebugger debugger;
    for (int n = 0; n < 3; ++n) Batch(debugger, DU_DRAW_TRIS, 3);
    EXPECT_EQ(debugger.material, nullptr);
    // Surfaces are still made without a material, one per batch.
    EXPECT_EQ(debugger.surfaces.size(), 3u);
    int mentions = 0;
    for (const std::string& line : printed.Lines()) mentions += line.find("NavMesh.mat") != std::string::npos;
    // The failed load may print one or two lines, but only on the first batch.
    EXPECT_LE(mentions, 2);
    EXPECT_GE(mentions, 1);
    // Once more: no further line.
    const std::size_t lines = printed.Lines().size();
    Batch(debugger, DU_DRAW_TRIS, 3);
    EXPECT_EQ(printed.Lines().size(), lines);
}

class NavDebugWorld : public test::NavWorld {
protected:
    void SetUp() override {
        // Debug surfaces need a graphics driver, so these tests are skipped without one.
        if (!GraphicsDriver::GetCurrent()) GTEST_SKIP() << "no graphics driver";
        NavWorld::SetUp();
    }
    test::InDataDir indata;
};

TEST_F(NavDebugWorld, CommitDrawsTheTileOnceAndEmptyTilesNotAtAll) {
    Block* slab = Slab(10, 10, 22, 22);
    BuildAll();
    NavTile* tile = mesh->GetTile(16, 16);
    // One surface: every polygon of the tile fanned into triangles; edges and vertices dropped.
    ASSERT_EQ(tile->GetDebugSurfaces().size(), 1u);
    Surface* first = tile->GetDebugSurfaces().front();
    EXPECT_GT(first->CountTriangles(), 0);
    // Three vertices per triangle: the fan is written out with no vertex shared between triangles.
    EXPECT_EQ(first->CountVertices(), first->CountTriangles() * 3);
    EXPECT_EQ(first->GetMaterial()->GetColor(), Vec4(0.1f, 0.9f, 0.3f, 0.75f));
    first->AddRef();
    tile->Invalidate();
    BuildAll();
    ASSERT_EQ(tile->GetDebugSurfaces().size(), 1u);
    EXPECT_NE(tile->GetDebugSurfaces().front(), first);
    // The rebuilt tile made a new surface and let go of the old one, leaving only the AddRef
    // above.
    EXPECT_EQ(first->GetRefCount(), 1);
    first->Release();
    // Taking the slab out of navigation and rebuilding leaves no tile with geometry, so none keeps
    // a surface.
    slab->navigationmode = false;
    slab->MarkNavigationDirty();
    BuildAll();
    EXPECT_TRUE(tile->GetDebugSurfaces().empty());
    for (auto& column : mesh->tiles) {
        for (NavTile* other : column) EXPECT_TRUE(other->GetDebugSurfaces().empty());
    }
}

TEST_F(NavDebugWorld, CameraInNavigationDebugModeShowsTheTiles) {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    Window* window = Window::Create("navigation", 0, 0, 128, 96, 0);
    ASSERT_NE(window, nullptr);
    Context* context = Context::Create(window, 0);
    ASSERT_NE(context, nullptr);
    context->Enable();
    // Two tiles side by side; nothing else is drawn.
    Slab(-30, 2, -2, 30);
    Slab(2, 2, 30, 30);
    BuildAll();
    Camera* camera = driver->CreateCamera(nullptr);
    camera->clearcolor = Vec4(0, 0, 0, 1);
    camera->SetPosition(0, 40, -20);
    // Looking down and forward at the slabs from 40 units up, so both lie in the middle row of the
    // 128 by 96 frame.
    camera->AlignToVector(Vec3(0, -40, 36));

    world->Render();
    std::vector<unsigned char> off = test::ReadPixels(context);
    camera->SetDebugNavigationMode(true);
    world->Render();
    std::vector<unsigned char> on = test::ReadPixels(context);
    test::SaveFrame("navigation-debug", 128, 96, on);
    // Without debug mode nothing is drawn there but the black clear colour.
    EXPECT_EQ(test::PixelAt(off, 128, 32, 48), (std::vector<int>{0, 0, 0, 255}));
    // Each tile in the material's green over the black clear colour; the gap between stays black.
    for (int x : {40, 88}) {
        std::vector<int> pixel = test::PixelAt(on, 128, x, 48);
        EXPECT_GT(pixel[1], 60) << x;
        EXPECT_GT(pixel[1], pixel[0] * 3) << x;
        EXPECT_GT(pixel[1], pixel[2] * 2) << x;
    }
    // x 64 is the middle of the frame, over the gap between the slabs at x -2 and 2.
    EXPECT_EQ(test::PixelAt(on, 128, 64, 48)[1], 0);
    camera->Release();
    context->Release();
    window->Release();
}

}  // namespace
}  // namespace engine
