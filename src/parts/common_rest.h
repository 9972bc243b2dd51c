// Rest shape of one mesh object: its vertex positions as loaded, with their
// lengths, from which an effect that deforms the mesh rebuilds every vertex
// each frame (so the shape never drifts). The record type is the one of the
// scene-wide `capture_rest_positions` in parts/common.h.
#pragma once

#include <span>
#include <vector>

#include "parts/common.h"

namespace tarlo {

// One record per vertex of o, in vertex order.
std::vector<rest_position> capture_rest_positions(const object& o);

// Rewrites every vertex position of o as deform(rest record), a _3dvect;
// `rest` must have been captured from o.
template <class Deform>
void deform_object_from_rest(object& o, std::span<const rest_position> rest, Deform deform)
{
    std::span<vertex> vertices = o.vertices();
    for (std::size_t v = 0; v < vertices.size(); ++v)
        vertices[v].position = deform(rest[v]);
}

}  // namespace tarlo
