#include "scene/Light.h"

namespace engine {

Light::Light() { lightflag = true; }

Light::~Light() { LeaveOctree(); }

}  // namespace engine
