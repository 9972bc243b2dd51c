#include "members.h"

namespace tarlo::datagen {

std::vector<member> make_scenes() { return {}; }

}  // namespace tarlo::datagen
