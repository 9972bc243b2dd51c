// Reader of 3D Studio mesh files (.3ds) into a `scene`.
//
// The file is read through `current_filesystem` (the archive or the disk) and
// walked with a static table of chunk handlers; unknown chunks are skipped.
// The file's z-up coordinates become y-up by swapping y and z in every
// position, axis and pivot. The scene is prepared before it is returned and
// belongs to the caller. Object, track, camera and light names point into the
// loader's string arena, which lives until the program ends.
//
// Input is untrusted: a chunk running past its parent or the file, counts
// that do not fit their chunk, face indices beyond the vertex count, fewer
// texture coordinates than vertices or a negative key count end in the fatal
// "Invalid 3DS file %s: ..." naming the file — never in a read outside it.
#pragma once

#include <memory>

namespace tarlo {

class render_engine;
class scene;

// The engine every later load gives its scene; set once at start-up.
void set_default_engine(render_engine* engine);
render_engine* default_engine();

std::unique_ptr<scene> load_3ds(const char* file_name);
// The same without preparing the scene: meshes keep the file's world-space
// coordinates (y and z swapped) and tracks have no tangents yet.
std::unique_ptr<scene> read_3ds(const char* file_name);

}  // namespace tarlo
