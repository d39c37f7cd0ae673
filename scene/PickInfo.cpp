#include "scene/PickInfo.h"

namespace engine {

std::string PickInfo::GetClassName() { return "PickInfo"; }

}  // namespace engine
