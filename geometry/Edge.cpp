/*
 * Makes a new edge with the same vertex indices and face pointers; ConvexHull::Copy then points
 * its faces at the copied hull's faces.
 */
#include "geometry/Edge.h"

namespace engine {

Edge* Edge::Copy() {
    auto* edge = new Edge;
    edge->vertex0 = vertex0;
    edge->vertex1 = vertex1;
    edge->face0 = face0;
    edge->face1 = face1;
    return edge;
}

}  // namespace engine
