/*
 * Builds an invisible SDL window with a current OpenGL 3.3 core context and ties the lifetime of
 * both to one object. create acquires the video subsystem, the window and the context in that
 * order, and each failure undoes what was acquired so far before returning null. The destructor
 * releases the same three in reverse.
 */
#include "engine/render/gl/HiddenGlContext.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace engine {

std::unique_ptr<HiddenGlContext> HiddenGlContext::create(int width, int height, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<HiddenGlContext> {
    if (error) *error = why;
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return fail(std::string("No display is available for drawing: ") + SDL_GetError() + ".");
  // SDL applies these attributes when the window and context are created, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("Tavrikon (hidden)", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                        height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    // The message is composed before the cleanup, since later SDL calls may replace the error
    // text.
    const std::string why = std::string("A hidden GL window could not be made: ") + SDL_GetError() + ".";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail(why);
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    const std::string why = std::string("OpenGL 3.3 is not available: ") + SDL_GetError() + ".";
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail(why);
  }
  SDL_GL_MakeCurrent(window, context);
  // Needs the context to be current. The version is encoded as ten times major plus minor, so 3.2
  // gives 32 and is refused.
  if (epoxy_gl_version() < 33) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("OpenGL 3.3 is not available.");
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<HiddenGlContext> ctx(new HiddenGlContext());
  ctx->window_ = window;
  ctx->context_ = context;
  ctx->width_ = width;
  ctx->height_ = height;
  return ctx;
}

HiddenGlContext::~HiddenGlContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  // Balances the SDL_InitSubSystem in create; SDL counts these calls, so other users of video keep
  // it running.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void HiddenGlContext::make_current() {
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
}

void HiddenGlContext::swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

}  // namespace engine
