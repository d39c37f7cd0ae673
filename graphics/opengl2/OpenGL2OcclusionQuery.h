#pragma once

#include "graphics/OcclusionQuery.h"

namespace engine {

class GraphicsDriver;

// An occlusion query over a GL query object counting samples passed; its result is read only
// once the device reports it available, so no call ever waits for the device.
class OpenGL2OcclusionQuery : public OcclusionQuery {
public:
    explicit OpenGL2OcclusionQuery(GraphicsDriver* driver);
    ~OpenGL2OcclusionQuery() override;

    void Reset() override;
    void Begin() override;
    void End() override;
    int GetSamples() override;
    int Update() override;

    GraphicsDriver* driver;
    unsigned int query = 0;
    // 100 until a first result: a new query counts as visible.
    int samples = 100;
    bool running = false;
    bool ended = false;
    bool waiting = false;
};

}  // namespace engine
