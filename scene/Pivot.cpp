#include "scene/Pivot.h"

namespace engine {

Pivot* Pivot::Create(Entity* parent) {
    auto* pivot = new Pivot;
    if (parent) pivot->SetParent(parent, false);
    pivot->UpdateOctreeNode(false);
    return pivot;
}

Pivot::Pivot() { classid = PivotClass; }

std::string Pivot::GetClassName() { return "Pivot"; }

Entity* Pivot::Copy(bool) { return new Pivot; }

Entity* Pivot::Instance(bool) { return Create(nullptr); }

}  // namespace engine
