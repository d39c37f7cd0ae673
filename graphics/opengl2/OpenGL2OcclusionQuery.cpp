#include "graphics/opengl2/OpenGL2OcclusionQuery.h"

#include "platform/GLContext.h"

#include <GL/glew.h>

namespace engine {

OpenGL2OcclusionQuery::OpenGL2OcclusionQuery(GraphicsDriver* owner) : driver(owner) { Current(); }

OpenGL2OcclusionQuery::~OpenGL2OcclusionQuery() {
    // Each name is deleted in its own context, where the same number means this query; a
    // context that is gone took its names with it. Left to their contexts, the names of the
    // render targets' context, which lasts the whole run, piled up with every camera let go of.
    for (const Name& name : names) {
        GLContext* context = GLContext::Find(name.first);
        if (!context) continue;
        // No switch when it is current already.
        GLContext::Switch in(context);
        // A context that could not be made current holds on to its name.
        if (GLContext::CurrentIdentity() == name.first) glDeleteQueries(1, &name.second);
    }
}

OpenGL2OcclusionQuery::Name OpenGL2OcclusionQuery::Current() {
    const std::uint64_t current = GLContext::CurrentIdentity();
    for (const Name& name : names) {
        if (name.first == current) return name;
    }
    GLuint name = 0;
    glGenQueries(1, &name);
    names.emplace_back(current, name);
    return names.back();
}

void OpenGL2OcclusionQuery::Reset() {
    running = false;
    ended = false;
    waiting = false;
    samples = 1000;
}

void OpenGL2OcclusionQuery::Begin() {
    issued = Current();
    glBeginQuery(GL_SAMPLES_PASSED, issued.second);
    running = true;
}

void OpenGL2OcclusionQuery::End() {
    glEndQuery(GL_SAMPLES_PASSED);
    running = false;
    ended = true;
    waiting = true;
}

int OpenGL2OcclusionQuery::GetSamples() { return samples; }

int OpenGL2OcclusionQuery::Update() {
    if (running) return 1;
    if (!ended) return 0;
    if (!waiting) return 3;
    if (issued.first != GLContext::CurrentIdentity()) {
        // Issued in another context, whose result this one cannot read: it is issued again
        // here, and the last count stands meanwhile.
        ended = false;
        waiting = false;
        return 0;
    }
    GLint available = 0;
    glGetQueryObjectiv(issued.second, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return 2;
    waiting = false;
    GLuint result = 0;
    glGetQueryObjectuiv(issued.second, GL_QUERY_RESULT, &result);
    samples = static_cast<int>(result);
    return 3;
}

}  // namespace engine
