#pragma once

#include "graphics/OcclusionQuery.h"

#include <cstdint>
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

    // A context and the query object's name in it.
    using Name = std::pair<std::uint64_t, unsigned int>;

    GraphicsDriver* driver;
    // Query objects are not shared between contexts: a camera that draws into a render target
    // and into a window issues the query in each one under a name of that context.
    std::vector<Name> names;
    // The name of the last Begin; only its context can read the result.
    Name issued{0, 0};
    // 100 until a first result: a new query counts as visible.
    int samples = 100;
    bool running = false;
    bool ended = false;
    bool waiting = false;

private:
    // The current context's name, made on first use there.
    Name Current();
};

}  // namespace engine
