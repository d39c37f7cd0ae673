/*
 * Builds and owns one 2D surface's arrays. The constructor fills positions and optional indices,
 * and the destructor deletes both. Enable binds them, Draw hands the draw mode, arrays and index
 * width to OpenGL2Primitives::Draw, and Disable unbinds them.
 */
#include "graphics/opengl2/OpenGL2DrawSurface.h"

#include "core/Bank.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/IndiceArray.h"
#include "graphics/VertexArray.h"
#include "graphics/opengl2/OpenGL2Primitives.h"

namespace engine {

namespace {

// Bytes per index, matching the PokeShort writes and passed on to Draw.
constexpr int IndexWidth = 2;

}  // namespace

OpenGL2DrawSurface::OpenGL2DrawSurface(GraphicsDriver* driver, int corners,
                                       const std::vector<int>& order, int drawmode)
    : drawmode(drawmode) {
    positions = driver->CreateVertexArray(0, VertexArray::Float, 3);
    for (int corner = 0; corner < corners; corner++) {
        // Corner k becomes (k, 0, 0): four corners give x = 0, 1, 2, 3.
        positions->data->AddFloat(static_cast<float>(corner));
        positions->data->AddFloat(0);
        positions->data->AddFloat(0);
    }
    positions->MarkModified();
    // An empty order leaves indices null, as for the one-corner point surface; Enable and Disable
    // then skip it.
    if (order.empty()) return;
    indices = driver->CreateIndiceArray(0, 0);
    // The size is in bytes: six indices take 12, and index i is written at byte 2i.
    indices->data->Resize(static_cast<int>(order.size()) * IndexWidth);
    for (size_t i = 0; i < order.size(); i++) {
        indices->data->PokeShort(static_cast<int>(i) * IndexWidth, static_cast<short>(order[i]));
    }
    indices->MarkModified();
}

OpenGL2DrawSurface::~OpenGL2DrawSurface() {
    delete positions;
    delete indices;
}

void OpenGL2DrawSurface::Enable() {
    positions->Enable();
    if (indices) indices->Enable();
}

void OpenGL2DrawSurface::Draw() {
    OpenGL2Primitives::Draw(drawmode, positions, indices, IndexWidth);
}

void OpenGL2DrawSurface::Disable() {
    positions->Disable();
    if (indices) indices->Disable();
}

}  // namespace engine
