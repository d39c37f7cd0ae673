#pragma once

#include "graphics/OcclusionQuery.h"

#include <utility>
#include <vector>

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
    // Query objects are not shared between contexts: a camera that draws into a render target
    // and into a window issues the query in each one under a name of that context.
    std::vector<std::pair<const void*, unsigned int>> names;
    // The context of the last Begin, the only one that can read its result.
    const void* issuedin = nullptr;
    // 100 until a first result: a new query counts as visible.
    int samples = 100;
    bool running = false;
    bool ended = false;
    bool waiting = false;

private:
    // The name of the current context, made on first use there.
    unsigned int Name();
};

}  // namespace engine
