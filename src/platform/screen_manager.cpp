/*
 * Validates and stores the buffer count.
 */
#include "platform/screen_manager.h"

namespace tarlo {

int screen_manager::set_buffers(int n)
{
    if (n < 1)
        return 3;
    // Not capped here; create_buffer_chain does that.
    buffers_ = n;
    return 0;
}

}  // namespace tarlo
