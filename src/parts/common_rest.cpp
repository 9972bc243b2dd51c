#include "parts/common_rest.h"

namespace tarlo {

std::vector<rest_position> capture_rest_positions(const object& o)
{
    std::vector<rest_position> rest;
    rest.reserve(o.vertices().size());
    for (const vertex& v : o.vertices()) {
        const _3dvect p = v.position;
        const float len = length(p);
        // A vertex at the origin has no direction; 0 keeps it there.
        rest.push_back({p.x, p.y, p.z, len, len > 0 ? 1.0f / len : 0.0f});
    }
    return rest;
}

}  // namespace tarlo
