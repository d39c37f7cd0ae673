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

Entity* Pivot::Copy(bool recursive) {
    auto* pivot = new Pivot;
    CopyTo(pivot, 1);
    if (recursive) CopyKids(pivot, 1);
    return pivot;
}

Entity* Pivot::Instance(bool recursive) {
    Pivot* pivot = Create(nullptr);
    CopyTo(pivot, 0);
    if (recursive) CopyKids(pivot, 0);
    return pivot;
}

}  // namespace engine
