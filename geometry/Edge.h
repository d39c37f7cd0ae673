#pragma once

#include "core/Object.h"

namespace engine {

class Face;

// A hull edge: it runs from the first vertex to the second in the winding of its first face;
// the second face lies on the other side (NULL on an open hull). Faces are not counted.
class Edge : public Object {
public:
    virtual Edge* Copy();

    int vertex0 = 0;
    int vertex1 = 0;
    Face* face0 = nullptr;
    Face* face1 = nullptr;
};

}  // namespace engine
