// The few SDL audio names the sound library uses, for the browser build,
// which has no SDL. Every call fails, as SDL does without an audio driver:
// the library then takes its other outputs. The page plays the offline form
// through WebAudio (platform/web/web_sound.h).
#pragma once

#include <cstdint>

using Uint8 = std::uint8_t;
using Uint16 = std::uint16_t;
using SDL_AudioDeviceID = std::uint32_t;
using SDL_AudioFormat = Uint16;
using SDL_AudioCallback = void (*)(void* userdata, Uint8* stream, int length);

struct SDL_AudioSpec {
    int freq;
    SDL_AudioFormat format;
    Uint8 channels;
    Uint8 silence;
    Uint16 samples;
    Uint16 padding;
    std::uint32_t size;
    SDL_AudioCallback callback;
    void* userdata;
};

inline constexpr SDL_AudioFormat AUDIO_S16SYS = 0x8010;
inline constexpr std::uint32_t SDL_INIT_AUDIO = 0x10;
inline constexpr int SDL_AUDIO_ALLOW_FREQUENCY_CHANGE = 0x1;
#define SDL_HINT_NO_SIGNAL_HANDLERS "SDL_NO_SIGNAL_HANDLERS"
#define SDL_HINT_AUDIO_DEVICE_APP_NAME "SDL_AUDIO_DEVICE_APP_NAME"
#define SDL_HINT_AUDIO_DEVICE_STREAM_NAME "SDL_AUDIO_DEVICE_STREAM_NAME"
#define SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL "SDL_THREAD_FORCE_REALTIME_TIME_CRITICAL"

inline int SDL_SetHint(const char*, const char*) { return 0; }
inline int SDL_InitSubSystem(std::uint32_t) { return -1; }
inline void SDL_QuitSubSystem(std::uint32_t) {}
inline const char* SDL_GetCurrentAudioDriver() { return nullptr; }
inline int SDL_GetNumAudioDrivers() { return 0; }
inline const char* SDL_GetAudioDriver(int) { return nullptr; }
inline int SDL_AudioInit(const char*) { return -1; }
inline void SDL_AudioQuit() {}
inline SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) { return 0; }
inline void SDL_PauseAudioDevice(SDL_AudioDeviceID, int) {}
inline void SDL_CloseAudioDevice(SDL_AudioDeviceID) {}
