// Rasterizers: the draw functions the engine binds to faces.
//
// A draw function gets a face that the scene has transformed, clipped to the
// target and projected; it reads the vertices' screen values and calls the
// face's span routine once per scanline piece. Nothing is clipped here.
//
// Shared scan conversion (flat, affine, perspective, s-buffer): every
// float-to-integer conversion rounds up; the top vertex is the first with the
// smallest y, the bottom the first with the largest; chain A (the left side)
// walks forward through the vertex list for front faces and backward for
// back-facing ones, chain B the other way; an edge E->F covers scanlines
// ceil(yE) .. ceil(yF) - 1 and starts prestepped to the first scanline
// centre; a scanline draws [ceil(xl), ceil(xr)). This is a top-left fill rule:
// faces sharing an edge never draw a pixel twice.
//
// Draw functions reach their target through the face's object. The object
// type belongs to the scene, which installs the lookup once with
// `set_object_output_lookup`; drawing without one is fatal.
#pragma once

#include <cstdint>

#include "scene/mesh.h"

namespace tarlo {

class image32;
class output;
class object;

using object_output_lookup = output* (*)(const object* o);
void set_object_output_lookup(object_output_lookup lookup);
// The output the face's object renders into now.
output& face_output(const face& f);

// Fixed draw functions of the registry.
void draw_nothing(face* f);
void draw_unimplemented(face* f);     // fatal "Unimplemented renderer!"
void draw_unsupported_mode(face* f);  // fatal "Unsupported filter/blending mode!"

// Draw functions for the 32-bit frame buffers.
void draw_wire(face* f);
void draw_flat(face* f);
void draw_wireflat(face* f);
void draw_tex(face* f);
void draw_tex_persp(face* f);
void draw_tex_persp_depth(face* f);

// The same with the target given: image rows, pitch and width come from it.
void rasterize_wire(const face& f, image32& target);
void rasterize_flat(const face& f, image32& target);
void rasterize_tex(const face& f, image32& target);
// `depth` is the target's depth buffer (width entries per row) for the
// depth-tested variant, whose span cell holds a depth routine; null otherwise.
void rasterize_tex_persp(const face& f, image32& target, uint16_t* depth);

}  // namespace tarlo
