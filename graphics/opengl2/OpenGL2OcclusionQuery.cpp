#include "graphics/opengl2/OpenGL2OcclusionQuery.h"

#include <GL/glew.h>

namespace engine {

OpenGL2OcclusionQuery::OpenGL2OcclusionQuery(GraphicsDriver* owner) : driver(owner) {
    glGenQueries(1, &query);
}

OpenGL2OcclusionQuery::~OpenGL2OcclusionQuery() {
    if (query) glDeleteQueries(1, &query);
}

void OpenGL2OcclusionQuery::Reset() {
    running = false;
    ended = false;
    waiting = false;
    samples = 1000;
}

void OpenGL2OcclusionQuery::Begin() {
    glBeginQuery(GL_SAMPLES_PASSED, query);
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
    GLint available = 0;
    glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return 2;
    waiting = false;
    GLuint result = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &result);
    samples = static_cast<int>(result);
    return 3;
}

}  // namespace engine
