/*
 * Registers the pivot, model and camera class ids with the object factory, each made through its
 * class's Create.
 */
#include "scene/SceneClasses.h"

#include "core/ObjectFactory.h"
#include "geometry/Model.h"
#include "scene/Camera.h"
#include "scene/Pivot.h"

namespace engine {

void SceneClasses::Register() {
    // A function-local static is initialized only once, so repeated calls register nothing twice.
    static const bool registered = [] {
        ObjectFactory::Register(Object::PivotClass, []() -> Object* { return Pivot::Create(); });
        ObjectFactory::Register(Object::ModelClass, []() -> Object* { return Model::Create(); });
        ObjectFactory::Register(Object::CameraClass, []() -> Object* { return Camera::Create(); });
        return true;
    }();
    (void)registered;
}

}  // namespace engine
