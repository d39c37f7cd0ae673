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

// Both are made as Create makes a pivot, so both wait for the world's octree like a new one.
Entity* Pivot::Copy(bool recursive) { return CopyInto(Create(), 1, recursive); }

Entity* Pivot::Instance(bool recursive) { return CopyInto(Create(), 0, recursive); }

}  // namespace engine
