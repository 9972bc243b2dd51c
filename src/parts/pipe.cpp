#include "parts/pipe.h"

#include <cmath>

namespace tarlo {

void pipe_pulse::start(double t)
{
    start_time = t;
    pulse_time = float(t);
    pulse_amount = 0;
    pulse_rate = 0;
    falling = false;
}

void pipe_pulse::sync(std::uint32_t position, double t)
{
    if (position == 0x1500) {
        falling = true;
        fall_time = float(t);
    }
    struct kick {
        std::uint32_t position;
        float amount, rate;
    };
    static constexpr kick kicks[] = {
        {0x1300, 1.0f, 8.0f}, {0x1304, 1.0f, 6.0f}, {0x1310, 1.0f, 6.0f},
        {0x1400, 1.0f, 2.0f}, {0x1500, 1.0f, 2.0f}, {0x1510, 0.7f, 2.0f},
        {0x1520, 0.7f, 2.0f}, {0x1514, 0.87f, 2.0f},
    };
    for (const kick& k : kicks) {
        if (k.position == position) {
            pulse_amount = k.amount;
            pulse_rate = k.rate;
            pulse_time = float(t);
            return;
        }
    }
}

double pipe_pulse::swell(double t) const
{
    const double since = t - pulse_time;
    return 0.5 + 0.3 * pulse_amount * std::pow(0.5, since * pulse_rate) +
           0.2 * std::sin(t - start_time);
}

double pipe_pulse::camera_distance(double t) const
{
    return falling ? 97.0 - 8.0 * (t - fall_time) : 97.0;
}

double pipe_scroll(double part_time)
{
    return std::fmod(34.0 * part_time, 14.0);
}

pipe_point pipe_deform(pipe_point rest, double swell, double scroll, double part_time)
{
    const float S = float(swell);
    const float L = float(part_time);
    const float x = rest.x, y = rest.y;
    const float z = rest.z - float(scroll);
    const float s1 = std::sin(0.04012f * x + 0.02343f * y + 2.01232f * L);
    const float s2 = std::sin(0.03012f * y + 0.03433f * z + 1.2123f * L);
    const float s3 = std::sin(0.12343f * y + 0.13012f * z + 1.8f * L);
    const float s4 = std::sin(0.12012f * x + 0.12343f * z - 0.9f * L);
    const float m = 0.5f + 0.5f * (1 - S) * s1 * s2 + 0.5f * S * s3 * s4;
    const float k = (0.8f + 0.5f * S) * m;
    return {k * x, k * y, z};
}

}  // namespace tarlo
