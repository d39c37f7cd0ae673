/*
 * Wraps the window system's GL contexts so each can be created, made current and found again by a
 * number unique within the run. Create saves whatever context is current, briefly makes the share
 * context current so the new one shares its objects, then restores the saved one, succeed or fail.
 * Each context made gets the next identity and stays in the alive list until its destructor
 * removes it, so CurrentIdentity and Find only ever see live contexts. Switch makes a context
 * current for one scope and restores the previous one when it ends.
 */
#include "platform/GLContext.h"

#include "platform/PlatformWindow.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace engine {

namespace {
SDL_Window* Sdl(PlatformWindow* window) {
    return static_cast<SDL_Window*>(window->GetNativeWindow());
}

// The contexts alive, to tell the current one's identity: the system's handle of a released
// context may come back for a new one.
std::vector<GLContext*>& Alive() {
    static std::vector<GLContext*> alive;
    return alive;
}

// Identities handed out so far; starting from 0 means the first is 1, leaving 0 free to mean no
// context.
std::uint64_t lastidentity = 0;
}  // namespace

GLContext* GLContext::Create(PlatformWindow* window, GLContext* share, int samples) {
    if (!window || !window->SetPixelFormat(samples)) return nullptr;
    // Saved before anything changes, so the previous context comes back even when creation fails.
    SDL_Window* previouswindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();

    // Objects are shared with the context current at creation, so the one to share with is made
    // current for the moment.
    if (share && SDL_GL_MakeCurrent(Sdl(share->window), share->context) != 0) share = nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
    SDL_GLContext made = SDL_GL_CreateContext(Sdl(window));
    // The share flag is global window-system state, so it is reset here or it would also apply to
    // the next context made.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);

    if (previous) {
        SDL_GL_MakeCurrent(previouswindow, previous);
    } else {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    // Checked only after the previous context is restored, so a failure leaves the thread as it
    // was.
    if (!made) return nullptr;
    auto* result = new GLContext;
    result->context = made;
    result->window = window;
    result->identity = ++lastidentity;
    Alive().push_back(result);
    return result;
}

GLContext::~GLContext() {
    // Leaves the alive list first, so a new context given the same system handle is never mistaken
    // for this one.
    std::vector<GLContext*>& alive = Alive();
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
    if (IsCurrent()) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
}

bool GLContext::MakeCurrent(PlatformWindow* target) {
    return SDL_GL_MakeCurrent(Sdl(target ? target : window), context) == 0;
}

bool GLContext::IsCurrent() const { return SDL_GL_GetCurrentContext() == context; }

// A current handle that belongs to no GLContext gives 0, the same as having no current context.
std::uint64_t GLContext::CurrentIdentity() {
    const void* current = SDL_GL_GetCurrentContext();
    if (!current) return 0;
    for (const GLContext* context : Alive()) {
        if (context->context == current) return context->identity;
    }
    return 0;
}

GLContext* GLContext::Find(std::uint64_t identity) {
    if (identity == 0) return nullptr;
    for (GLContext* context : Alive()) {
        if (context->identity == identity) return context;
    }
    return nullptr;
}

GLContext::Switch::Switch(GLContext* context)
    : window(SDL_GL_GetCurrentWindow()), previous(SDL_GL_GetCurrentContext()) {
    // With no context, or one that is already current, changed stays false and the destructor does
    // nothing.
    if (!context || context->context == previous) return;
    changed = context->MakeCurrent(nullptr);
}

GLContext::Switch::~Switch() {
    if (!changed) return;
    if (previous) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), previous);
    } else {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
}

void GLContext::ClearCurrent() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GL_MakeCurrent(nullptr, nullptr);
}

void GLContext::SetSwapInterval(int interval) { SDL_GL_SetSwapInterval(interval); }

void GLContext::SwapBuffers(PlatformWindow* target) { SDL_GL_SwapWindow(Sdl(target)); }

}  // namespace engine
