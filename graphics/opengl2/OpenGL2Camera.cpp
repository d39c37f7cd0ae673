/*
 * Sets the GL 2 state for a camera's pass and draws the camera's helper geometry. ClearTarget
 * saves the blending that 2D drawing left, then sets depth, culling and viewport for 3D and clears
 * the target. SetProjectionState picks the winding and depth range, and EndRender hands the saved
 * 2D state back, so each pass calls ClearTarget before EndRender. Between those calls the camera
 * can draw white debug boxes (the unit cube placed by BoxMatrix), occlusion query boxes, an editor
 * grid and queued debug markers. The grid tiles two line blocks that are built when first needed
 * and released when the line count changes or the camera goes away.
 */
#include "graphics/opengl2/OpenGL2Camera.h"

#include "geometry/Surface.h"
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/OcclusionQuery.h"
#include "graphics/Shader.h"
#include "graphics/opengl2/OpenGL2GraphicsDriver.h"
#include "graphics/opengl2/OpenGL2DrawSurface.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "scene/World.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace engine {

namespace {

// Colour of the box material, of single box draws and of the grid shader's base colour.
const Vec4 White(1, 1, 1, 1);

// The matrix that carries the unit cube from -0.5 to 0.5 onto a box.
Mat4 BoxMatrix(const AABB& box) {
    // Scales each axis by the box's extent and moves the cube to the box's centre. For min (0,0,0)
    // and max (2,4,6) the scales are 2, 4 and 6 and the translation is (1,2,3), so x = -0.5 lands
    // on 0 and x = 0.5 lands on 2.
    Mat4 m;
    m.i.x = box.max.x - box.min.x;
    m.j.y = box.max.y - box.min.y;
    m.k.z = box.max.z - box.min.z;
    m.t = Vec4((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2,
               (box.min.z + box.max.z) / 2, 1);
    return m;
}

// The grid blocks [first, end) from block coordinate low to high, counted in integers: a float
// counter stops growing past 2^24. Bounds beyond an integer's reach, or not numbers, give none.
std::pair<std::int64_t, std::int64_t> BlockRange(float low, float high) {
    // Kept well below the int64 limit so that floor and ceil can be cast without overflow. A NaN
    // fails the comparison and gives the empty range {0,0}. For low -1.5 and high 2.2 the result
    // is {-2,3}, which is blocks -2 to 2.
    const float reach = 1e18f;
    if (!(std::fabs(low) < reach && std::fabs(high) < reach)) return {0, 0};
    return {static_cast<std::int64_t>(std::floor(low)), static_cast<std::int64_t>(std::ceil(high))};
}

}  // namespace

OpenGL2Camera::OpenGL2Camera(GraphicsDriver* driver, Entity* parent) {
    graphicsdriver = driver;
    if (parent) SetParent(parent, true);
    range = Vec2(0.1f, 1000);
    // Bit 1 clears colour and bit 2 clears depth in ClearTarget, so 3 clears both.
    clearmode = 3;
    clearcolor = Vec4(0, 0, 0, 0);
    MakeBoxSurfaces();
}

// Setting the entries to null lets a second call find nothing left to release.
OpenGL2Camera::~OpenGL2Camera() { DeleteGridBlocks(); }

Entity* OpenGL2Camera::Copy(bool recursive) {
    // Copy and Instance differ only in the flag given to CopyInto. Each makes a new camera with no
    // parent, which builds its own box surfaces.
    return CopyInto(new OpenGL2Camera(graphicsdriver, nullptr), 1, recursive);
}

Entity* OpenGL2Camera::Instance(bool recursive) {
    return CopyInto(new OpenGL2Camera(graphicsdriver, nullptr), 0, recursive);
}

void OpenGL2Camera::MakeBoxSurfaces() {
    // Without a driver no surfaces are made, and DrawBox and DrawOcclusionQueries then draw
    // nothing.
    if (!graphicsdriver) return;
    // The boxes draw in white; without a material of their own they would take the driver's
    // grey default one.
    Material* white = Material::Create();
    if (white) white->SetColor(White);
    if (!boxsurface) {
        boxsurface = graphicsdriver->CreateSurface();
        struct Face {
            Vec3 normal;
            Vec3 corners[4];
            // Every face is wound the same way seen from outside, so that from any side of a
            // box the faces towards the viewer are front faces.
            bool turn;
        };
        const float h = 0.5f;
        const Face faces[6] = {
            {{0, 0, -1}, {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, true},
            {{0, 0, 1}, {{-h, -h, h}, {-h, h, h}, {h, h, h}, {h, -h, h}}, false},
            {{-1, 0, 0}, {{-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}}, false},
            {{1, 0, 0}, {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}}, true},
            {{0, -1, 0}, {{-h, -h, -h}, {-h, -h, h}, {h, -h, h}, {h, -h, -h}}, false},
            {{0, 1, 0}, {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}}, true},
        };
        // One texture coordinate per corner, in the order the corners are listed.
        const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int f = 0; f < 6; ++f) {
            for (int v = 0; v < 4; ++v) {
                boxsurface->AddVertex(faces[f].corners[v], faces[f].normal, uv[v]);
            }
            // The first index of this face's four vertices. For face 2 the indices are 8, 9, 10
            // and 11.
            int a = f * 4, b = a + 1, c = a + 2, d = a + 3;
            // The corner lists run in opposite directions around different faces, so turn reverses
            // the triangles where that is needed for one outward winding.
            if (faces[f].turn) {
                boxsurface->AddTriangle(a, b, c);
                boxsurface->AddTriangle(a, c, d);
            } else {
                boxsurface->AddTriangle(c, b, a);
                boxsurface->AddTriangle(d, c, a);
            }
        }
        boxsurface->UpdateAABB();
        if (white) boxsurface->SetMaterial(white);
    }
    if (!wireboxsurface) {
        wireboxsurface = graphicsdriver->CreateSurface();
        wireboxsurface->drawmode = Surface::Lines;
        const float h = 0.5f;
        // Corners 0 to 3 form the ring at y = -h and corners 4 to 7 the ring at y = h, listed in
        // the same order.
        const Vec3 corners[8] = {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h},
                                 {-h, h, -h},  {h, h, -h},  {h, h, h},  {-h, h, h}};
        for (const Vec3& corner : corners) wireboxsurface->AddVertex(corner);
        // Pairs of corner indices make 12 lines: four on the bottom ring, four on the top ring and
        // four joining the rings.
        const int edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
        for (int index : edges) wireboxsurface->AddIndice(index);
        wireboxsurface->UpdateAABB();
        if (white) wireboxsurface->SetMaterial(white);
    }
    // Only the reference taken by Create is given up here.
    if (white) white->Release();
}

void OpenGL2Camera::SetProjectionState(bool ontocontext, bool perspective) {
    // A mirrored camera turns the winding of everything it draws.
    const bool mirrored = mat.GetDeterminant() < 0;
    // Drawing onto a context and a mirrored camera each flip the winding, so together they cancel.
    // Onto a context and unmirrored gives CW; onto a context and mirrored gives CCW.
    glFrontFace(ontocontext != mirrored ? GL_CW : GL_CCW);
    // The library clamps both ends to 0..1: from a near range of 1 on they would meet, every
    // surface would lie at one depth and the last drawn would cover the rest. Such a camera
    // spans the whole depth range instead, the same way round.
    if (Math::Clamp(range.x, 0, 1) == Math::Clamp(range.y, 0, 1)) {
        glDepthRange(perspective ? 1 : 0, perspective ? 0 : 1);
    } else if (perspective) {
        // Perspective passes give the ends in reverse order. A range of (0.1, 1000) reaches the
        // library as 1000 and 0.1, which it clamps to 1 and 0.1.
        glDepthRange(range.y, range.x);
    } else {
        glDepthRange(range.x, range.y);
    }
}

void OpenGL2Camera::LoadMatrices(const Mat4& view) {
    // The rows of a Mat4 are objects of their own, not one run of sixteen floats.
    float m[16];
    // The projection is loaded first and the model-view second, so model-view is the mode left
    // current.
    projectionmatrix.Get(m);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    view.Get(m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
}

void OpenGL2Camera::ClearTarget(int width, int height) {
    // 2D drawing keeps its blend mode in the library state, which the pass turns off.
    blending2d = glIsEnabled(GL_BLEND) == GL_TRUE;
    const GLenum factors[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
    for (int f = 0; f < 4; ++f) glGetIntegerv(factors[f], &blendfactors2d[f]);
    ResumeTarget(width, height);
    GLbitfield bits = 0;
    // A clearmode of 1 clears colour only, 2 clears depth only and 0 clears nothing.
    if (clearmode & 1) bits |= GL_COLOR_BUFFER_BIT;
    if (clearmode & 2) bits |= GL_DEPTH_BUFFER_BIT;
    if (bits) {
        glClearColor(clearcolor.x, clearcolor.y, clearcolor.z, clearcolor.w);
        glClear(bits);
    }
}

// Saves nothing, so it can set the 3D state again in the middle of a pass without overwriting what
// ClearTarget saved.
void OpenGL2Camera::ResumeTarget(int width, int height) {
    // Materials of blend mode 0 leave blending as they find it: not as 2D drawing left it.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, width, height);
}

void OpenGL2Camera::SetDepthMode(bool enabled) {
    if (enabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Depth testing and depth writes are switched together.
    glDepthMask(enabled ? GL_TRUE : GL_FALSE);
}

void OpenGL2Camera::SetPolygonMode(int mode) {
    switch (mode) {
        case 1: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
        case 2: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
        case 4: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
        // Any mode other than 1, 2 or 4, for example 3, leaves the polygon mode as it was.
        default: break;
    }
}

void OpenGL2Camera::EndRender(bool ontocontext) {
    SetDepthMode(false);
    glFrontFace(ontocontext ? GL_CW : GL_CCW);
    // The same depth range that OpenGL2Buffer::Enable sets for 2D drawing.
    glDepthRange(-1, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Uses the factors and the blend switch saved by ClearTarget in this pass.
    glBlendFuncSeparate(blendfactors2d[0], blendfactors2d[1], blendfactors2d[2], blendfactors2d[3]);
    if (blending2d) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void OpenGL2Camera::DrawBox(const AABB& box, bool wire) {
    Surface* surface = wire ? wireboxsurface : boxsurface;
    // A surface that has no batch has nothing to draw with, so the call does nothing.
    if (!surface || !surface->batch) return;
    // Drawn at once and never left registered with the camera, where the batch pass would
    // meet it again.
    surface->batch->DrawOne(this, BoxMatrix(box), White, this);
}

void OpenGL2Camera::DrawOcclusionQueries() {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    Shader* shader = driver ? driver->LoadBuiltinShader(ShaderSlot::OcclusionQuery) : nullptr;
    // With colour and depth writes off, the boxes only count passing samples and leave the image
    // unchanged.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the boxes towards the viewer, so faces lying on the geometry they bound still pass the
    // LEQUAL depth test.
    glPolygonOffset(-1, -1);
    int drawn = 0;
    // Without its shader the pass draws nothing; the queries keep their last verdict.
    if (shader && boxsurface) {
        // Any face of the box that covers a visible sample must count, whatever its winding.
        glDisable(GL_CULL_FACE);
        boxsurface->Enable(0);
        shader->Enable();
        for (OcclusionQuery* query : queriestoissue) {
            shader->SetMat4("entitymatrix", BoxMatrix(query->bounds));
            query->Begin();
            boxsurface->Draw();
            query->End();
            ++drawn;
        }
        shader->Disable();
        boxsurface->Disable();
        glEnable(GL_CULL_FACE);
    }
    // Counts only the queries drawn in this pass; it is 0 when the shader or the box surface is
    // missing.
    queriesdrawn = drawn;
    // The queue is emptied either way, so no query is issued a second time.
    ClearQueryQueue();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
}

void OpenGL2Camera::SetGrid(float size, int count) {
    gridsize = size;
    // The blocks' geometry depends on the count, so a new count drops them and DrawGrid rebuilds
    // them. A new size only changes the scale used when drawing.
    if (count != gridcount) {
        gridcount = count;
        DeleteGridBlocks();
    }
}

// Any non-zero flag counts as true.
void OpenGL2Camera::SetModeFlag(int flag) { Camera::SetModeFlag(flag != 0); }

void OpenGL2Camera::DeleteGridBlocks() {
    for (Surface*& block : gridblocks) {
        if (block) block->Release();
        block = nullptr;
    }
}

void OpenGL2Camera::BuildGridBlocks() {
    Material* material = Material::Create();
    const int N = gridcount;
    for (int major = 0; major < 2; ++major) {
        Surface* block = graphicsdriver->CreateSurface();
        block->drawmode = Surface::Lines;
        for (int k = 0; k < N; ++k) {
            const Vec4& color = (major || k == 0) ? gridcolors[0] : gridcolors[1];
            const float fk = static_cast<float>(k);
            const float fn = static_cast<float>(N);
            const Vec3 ends[2][2] = {{{fk, 0, 0}, {fk, fn, 0}}, {{0, fk, 0}, {fn, fk, 0}}};
            for (const auto& line : ends) {
                int first = block->AddVertex(line[0], Vec3(), Vec2(), Vec2(), color);
                int second = block->AddVertex(line[1], Vec3(), Vec2(), Vec2(), color);
                block->AddIndice(second);
                block->AddIndice(first);
            }
        }
        if (material) block->SetMaterial(material);
        block->UploadArrays();
        gridblocks[major] = block;
    }
    if (material) material->Release();
}

void OpenGL2Camera::DrawGrid() {
    // Set before the blocks can be rebuilt below, because BuildGridBlocks takes its line colours
    // from these.
    gridcolors[0] = Vec4(0.4f, 0.4f, 0.4f, 0.4f);
    gridcolors[1] = Vec4(0.3f, 0.3f, 0.3f, 0.3f);
    gridcolors[2] = Vec4(1, 1, 1, 1);
    // The camera's position relative to the world origin, in the camera's own axes.
    const Vec3 offset = Transform::Point(Vec3(0, 0, 0), nullptr, &mat) * -1.0f;
    // The colours are set even when no grid is drawn.
    if (!gridmode || !graphicsdriver || gridcount < 1) return;
    if (!gridblocks[0] || !gridblocks[1]) {
        DeleteGridBlocks();
        BuildGridBlocks();
    }
    // Mode 2 takes the orthographic path, sized to the current target; any other mode draws the
    // grid around the eye.
    if (projectionmode == 2) {
        Buffer* target = Buffer::GetCurrent();
        Shader* shader = graphicsdriver->LoadBuiltinShader(ShaderSlot::Grid);
        if (target) DrawOrthographicGrid(shader, target->GetWidth(), target->GetHeight(), offset);
    } else {
        DrawPerspectiveGrid();
    }
    // Returns the clip, cull and depth state that the grid passes changed to the pass's state.
    for (int p = 0; p < 6; ++p) glDisable(GL_CLIP_PLANE0 + p);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

void OpenGL2Camera::DrawOrthographicGrid(Shader* shader, int width, int height, const Vec3& O) {
    // Without a world, the cube is 1024 units across.
    const float S = world ? world->bounds.max.x - world->bounds.min.x : 1024;
    const double half = S / 2;
    // Each plane keeps one side: (-1,0,0,half) keeps x <= half. The six together keep a cube of
    // half side half, in the space of the model-view current when they are set.
    const double planes[6][4] = {{-1, 0, 0, half}, {1, 0, 0, half},  {0, -1, 0, half},
                                 {0, 1, 0, half},  {0, 0, -1, half}, {0, 0, 1, half}};
    for (int p = 0; p < 6; ++p) {
        glEnable(GL_CLIP_PLANE0 + p);
        glClipPlane(GL_CLIP_PLANE0 + p, planes[p]);
    }
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const float N = static_cast<float>(gridcount);
    // Tiles are drawn only when a whole block spans at least 8 units once zoomed. For gridsize 1,
    // zoom 2 and N 10 the block spans 20, but one cell spans only 2, so the coarse block is used
    // with s = 10.
    if (shader && gridsize * zoom * N >= 8) {
        const bool major = gridsize * zoom < 8;
        const float s = major ? gridsize * N : gridsize;
        Surface* block = gridblocks[major ? 1 : 0];
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        Mat4 m = mat;
        // Scaling the camera's axes by s makes one block unit s world units along them.
        m.i = m.i * s;
        m.j = m.j * s;
        m.k = m.k * s;
        block->Enable(0);
        shader->Enable();
        shader->SetVec4("Color", White);
        shader->SetVec4("materialcolordiffuse", White);
        // The visible half width around O.x is measured in blocks of N*s. For W 800, zoom 1, O.x
        // 0, N 10 and s 1 this gives -40 to 40, so blocks -40 to 39.
        const auto [x0, x1] =
            BlockRange((O.x - W / zoom / 2) / N / s, (O.x + W / zoom / 2) / N / s);
        const auto [y0, y1] =
            BlockRange((O.y - H / zoom / 2) / N / s, (O.y + H / zoom / 2) / N / s);
        for (std::int64_t q = x0; q < x1; ++q) {
            for (std::int64_t e = y0; e < y1; ++e) {
                Mat4 b = m;
                b.t = b.i * (static_cast<float>(q) * N) + b.j * (static_cast<float>(e) * N);
                b.i.w = b.j.w = b.k.w = b.t.w = 1;
                shader->SetMat4("entitymatrix", b);
                block->Draw();
            }
        }
        block->Disable();
    }
    for (int p = 0; p < 6; ++p) glDisable(GL_CLIP_PLANE0 + p);
    GraphicsDriver* driver = graphicsdriver;
    // One segment is shared through the driver and built once. DrawGridLine rewrites its two
    // vertex positions for each line.
    if (!driver->gridsegment) {
        Surface* segment = driver->CreateSurface();
        segment->drawmode = Surface::Lines;
        segment->AddVertex(Vec3(0, 0, 0));
        segment->AddVertex(Vec3(1, 0, 0));
        segment->AddIndice(0);
        segment->AddIndice(1);
        driver->gridsegment = segment;
    }
    if (!shader) return;
    const float hw = W / zoom / 2;
    const float hh = H / zoom / 2;
    const float hs = S / 2;
    // Depth 0 lies in front of the near plane: the lines go through the world origin when it is
    // in view, and else just past the near plane.
    const float d = -O.z > range.x && -O.z < range.y ? -O.z : 2 * range.x;
    shader->Enable();
    shader->SetVec4("Color", White);
    shader->SetVec4("materialcolordiffuse", gridcolors[0]);
    // The edges of the world cube are drawn first in gridcolors[0], then the two axes through the
    // origin in gridcolors[2].
    DrawGridLine(shader, Vec3(hs - O.x, -hh, d), Vec3(hs - O.x, hh, d));
    DrawGridLine(shader, Vec3(-hs - O.x, -hh, d), Vec3(-hs - O.x, hh, d));
    DrawGridLine(shader, Vec3(-hw, hs - O.y, d), Vec3(hw, hs - O.y, d));
    DrawGridLine(shader, Vec3(-hw, -hs - O.y, d), Vec3(hw, -hs - O.y, d));
    shader->SetVec4("materialcolordiffuse", gridcolors[2]);
    DrawGridLine(shader, Vec3(-W / zoom, -O.y, d), Vec3(W / zoom, -O.y, d));
    DrawGridLine(shader, Vec3(-O.x, -H / zoom, d), Vec3(-O.x, H / zoom, d));
}

void OpenGL2Camera::DrawGridLine(Shader* shader, const Vec3& a, const Vec3& b) {
    const float S = world ? world->bounds.max.x - world->bounds.min.x : 1024;
    const float hs = S / 2;
    Surface* segment = graphicsdriver->gridsegment;
    const Vec3 ends[2] = {a, b};
    for (int v = 0; v < 2; ++v) {
        // Takes each end from camera space through mat and clamps every coordinate to the world
        // cube.
        Vec3 p = Transform::Point(ends[v], &mat, nullptr);
        p = Vec3(Math::Clamp(p.x, -hs, hs), Math::Clamp(p.y, -hs, hs), Math::Clamp(p.z, -hs, hs));
        segment->SetVertexPosition(v, p);
    }
    Mat4 m;
    m.i.w = m.j.w = m.k.w = m.t.w = 1;
    segment->Enable(0);
    shader->Enable();
    shader->SetMat4("entitymatrix", m);
    segment->Draw();
    segment->Disable();
}

void OpenGL2Camera::DrawPerspectiveGrid() {
    const Vec3 eye = GetPosition(true);
    // The radius grows with eye height and is at least 10; at a height of 100 it is 200.
    const float R = Math::Max(2 * eye.y, 10.0f);
    const float N = static_cast<float>(gridcount);
    // For R 200 and N 10 the grid draws only when gridsize is above 0.4. R*0.01 = 2 exceeds a
    // gridsize of 1, so the coarse block is used with s = 10, and each block covers 100 units.
    if (!(R * 0.02f / N < gridsize)) return;
    const bool major = R * 0.01f > gridsize;
    const float s = major ? N * gridsize : gridsize;
    Shader* shader = graphicsdriver->LoadBuiltinShader(ShaderSlot::Grid);
    if (!shader) return;
    const auto [x0, x1] = BlockRange((eye.x - R) / N / s, (eye.x + R) / N / s);
    const auto [z0, z1] = BlockRange((eye.z - R) / N / s, (eye.z + R) / N / s);
    Surface* block = gridblocks[major ? 1 : 0];
    block->Enable(0);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    Mat4 m;
    // Block X goes to world x, block Y to world z and block Z to -y, which lays the XY block flat
    // on the y = 0 plane.
    m.i = Vec4(s, 0, 0, 1);
    m.j = Vec4(0, 0, s, 1);
    m.k = Vec4(0, -s, 0, 1);
    shader->Enable();
    shader->SetVec4("Color", White);
    shader->SetVec4("materialcolordiffuse", White);
    for (std::int64_t q = x0; q < x1; ++q) {
        for (std::int64_t e = z0; e < z1; ++e) {
            // Each tile is placed at block index times N*s on x and z.
            m.t = Vec4(static_cast<float>(q) * N * s, 0, static_cast<float>(e) * N * s, 1);
            shader->SetMat4("entitymatrix", m);
            block->Draw();
        }
    }
    block->Disable();
}

void OpenGL2Camera::DrawDebugPrimitives() {
    auto* driver = static_cast<OpenGL2GraphicsDriver*>(graphicsdriver);
    Shader* shader = driver ? driver->LoadBuiltinShader(ShaderSlot::DrawPrimitive) : nullptr;
    if (!shader || !driver->linesurface || !driver->pointsurface) return;
    shader->Enable();
    shader->SetVec2("offset", Vec2(0.5f, 0.5f));
    Mat4 drawmatrix;
    shader->SetMat4("drawmatrix", drawmatrix);
    // List 0 draws in white and list 1 in red, for both the markers and the points.
    const Vec4 colors[2] = {White, Vec4(1, 0, 0, 1)};
    driver->linesurface->Enable();
    for (int list = 0; list < 2; ++list) {
        shader->SetVec4("drawcolor", colors[list]);
        for (const Vec2& p : entitymarkers[list]) {
            const float X = Math::Round(p.x);
            const float Y = Math::Round(p.y);
            // Two diagonals around the rounded point draw each marker as an X about 5 pixels wide.
            driver->SetCorners(shader, "position", X - 2, Y - 2, X + 3, Y + 3, 0, 0, 0, 0);
            driver->linesurface->Draw();
            driver->SetCorners(shader, "position", X - 2, Y + 2, X + 3, Y - 3, 0, 0, 0, 0);
            driver->linesurface->Draw();
        }
        // Emptied after drawing, so each queued marker shows for one pass only.
        entitymarkers[list].clear();
    }
    driver->linesurface->Disable();
    glPointSize(3);
    driver->SetCorners(shader, "position", 0, 0, 0, 0, 0, 0, 0, 0);
    driver->pointsurface->Enable();
    for (int list = 0; list < 2; ++list) {
        shader->SetVec4("drawcolor", colors[list]);
        for (const Vec2& p : vertexpoints[list]) {
            // Each point is placed by the draw matrix's translation, with the corners left at
            // zero.
            drawmatrix.t = Vec4(Math::Round(p.x) - 0.375f, Math::Round(p.y) + 0.375f, 0, 1);
            shader->SetMat4("drawmatrix", drawmatrix);
            driver->pointsurface->Draw();
        }
        vertexpoints[list].clear();
    }
    driver->pointsurface->Disable();
    // The pass leaves no shader current: 2D drawing would take this one for a shader of its own.
    driver->SetShader(nullptr);
    glPointSize(1);
}

}  // namespace engine
