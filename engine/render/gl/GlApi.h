#pragma once
// The GL entry points: libepoxy's OpenGL 3.3 core on the desktop, the OpenGL
// ES 3.0 headers over WebGL2 in the browser build. TAVRIK_GL_ES tells the
// shader loaders which version line and precisions to add.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#define TAVRIK_GL_ES 1
#else
#include <epoxy/gl.h>
#define TAVRIK_GL_ES 0
#endif
