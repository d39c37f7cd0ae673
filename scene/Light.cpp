#include "scene/Light.h"

namespace engine {

Light::Light() { lightflag = true; }

}  // namespace engine
