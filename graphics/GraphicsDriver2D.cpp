// The 2D transform of GraphicsDriver; the rest of the class is in GraphicsDriver.cpp.
#include "graphics/GraphicsDriver.h"
#include "math/Quat.h"

namespace engine {

void GraphicsDriver::SetTranslation(float x, float y) {
    translation.x = x;
    translation.y = y;
    Update2DMatrix();
}

void GraphicsDriver::SetRotation(float angle) {
    rotation.z = angle;
    Update2DMatrix();
}

void GraphicsDriver::SetScale(float x, float y) {
    scale.x = x;
    scale.y = y;
    Update2DMatrix();
}

void GraphicsDriver::Update2DMatrix() {
    drawmatrix.MakeTransform(translation, Quat(rotation), scale);
}

}  // namespace engine
