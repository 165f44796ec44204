// SDL, opened the first time the program calls one of its functions instead of at start: a
// headless run calls none, and its start does not pay the dynamic linker for SDL and the
// fifty-odd libraries behind its audio and window back ends. Each function the
// program uses is defined here under SDL's own name with the signature of SDL's header and
// forwards to the library's. A program that also links SDL itself gets the same library.
// When the library cannot be opened the process ends as the dynamic linker would have
// ended it at start, with its reason and code 127 (what shells and scripts already read as
// a missing library), and the package that brings it.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

// The runtime library's soname. sdl_entry and sdl_in_process must ask for the same name, or the
// second could miss a library the first had opened.
constexpr const char* kSdlFile = "libSDL2-2.0.so.0";
constexpr const char* kSdlPackage = "libsdl2-2.0-0";

// Runs while a function-local static is being initialised, on the thread that made the first call,
// so there is no caller to hand an error back to.
[[noreturn]] void cannot_load(const char* what) {
    // dlerror may return null, which %s must not receive. The same message serves for a library
    // that does not open and for a function it lacks.
    std::fprintf(stderr, "cannot load %s: %s (on Debian or Ubuntu, install the package %s)\n", kSdlFile,
                 what ? what : "unknown error", kSdlPackage);
    // _exit does not flush stdio, so output already printed to a pipe or file would be lost
    // without this; stderr is unbuffered and needs no flush.
    std::fflush(stdout);
    // Skips exit handlers and static destructors. One that called an SDL function here could
    // re-enter the static this thread is still initialising, which the language leaves undefined.
    _exit(127);
}

// Turns a function's name into its address in the SDL library, opening the library on the first
// call from any forwarder. The result is never null, as both failures end the process.
void* sdl_entry(const char* name) {
    // Initialised once even when several threads arrive together: one runs the lambda and the
    // others wait for it. At namespace scope the library would be opened at start instead.
    static void* const library = [] {
        // RTLD_NOW resolves the library's own function references here, so an incomplete
        // installation fails at this point with a reason and not in the middle of a later call.
        // RTLD_LOCAL keeps its symbols from being used to bind libraries loaded later.
        void* h = dlopen(kSdlFile, RTLD_NOW | RTLD_LOCAL);
        // dlerror reports the latest failure and clears it, so it is read before any other dl
        // call.
        if (!h) cannot_load(dlerror());
        // Nothing here closes this handle: the addresses the forwarders cache are valid only while
        // the library stays mapped.
        return h;
    }();
    // A search by handle covers the library and what it depends on, not the program. The program
    // defines the same names itself, so a global search could find the forwarder, which would then
    // call itself without end.
    void* entry = dlsym(library, name);
    // Null means the name is absent, as with an installed library older than the function. That
    // shows at the function's first use, not when the library opens.
    if (!entry) cannot_load(dlerror());
    return entry;
}

// Loaded by this layer or by anyone else in the process; never loads it.
bool sdl_in_process() {
    // RTLD_NOLOAD gives a handle only when the library is already in the process. That handle
    // counts as one more reference, so it is closed again; a reference held by sdl_entry or by
    // other code remains.
    void* h = dlopen(kSdlFile, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

}  // namespace

// return type, name, parameters as in SDL's header, the call's arguments
#define TNRX_SDL_FUNCTIONS(X)                                                                                \
    X(int, SDL_CaptureMouse, (SDL_bool enabled), (enabled))                                                  \
    X(void, SDL_ClearQueuedAudio, (SDL_AudioDeviceID dev), (dev))                                            \
    X(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))                                            \
    X(SDL_Cursor*, SDL_CreateColorCursor, (SDL_Surface * surface, int hot_x, int hot_y),                     \
      (surface, hot_x, hot_y))                                                                               \
    X(SDL_Surface*, SDL_CreateRGBSurfaceWithFormat,                                                          \
      (Uint32 flags, int width, int height, int depth, Uint32 format),                                       \
      (flags, width, height, depth, format))                                                                 \
    X(SDL_Cursor*, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id))                                      \
    X(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),          \
      (title, x, y, w, h, flags))                                                                            \
    X(void, SDL_DestroyWindow, (SDL_Window * window), (window))                                              \
    X(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor))                                                 \
    X(void, SDL_FreeSurface, (SDL_Surface * surface), (surface))                                             \
    X(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))                   \
    X(void, SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller))                \
    X(Sint16, SDL_GameControllerGetAxis, (SDL_GameController * gamecontroller, SDL_GameControllerAxis axis), \
      (gamecontroller, axis))                                                                                \
    X(Uint8, SDL_GameControllerGetButton,                                                                    \
      (SDL_GameController * gamecontroller, SDL_GameControllerButton button), (gamecontroller, button))      \
    X(SDL_GameControllerType, SDL_GameControllerGetType, (SDL_GameController * gamecontroller),              \
      (gamecontroller))                                                                                      \
    X(const char*, SDL_GameControllerName, (SDL_GameController * gamecontroller), (gamecontroller))          \
    X(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index))                   \
    X(int, SDL_GameControllerRumble,                                                                         \
      (SDL_GameController * gamecontroller, Uint16 low_frequency_rumble, Uint16 high_frequency_rumble,       \
       Uint32 duration_ms),                                                                                  \
      (gamecontroller, low_frequency_rumble, high_frequency_rumble, duration_ms))                            \
    X(int, SDL_GameControllerSetSensorEnabled,                                                               \
      (SDL_GameController * gamecontroller, SDL_SensorType type, SDL_bool enabled),                          \
      (gamecontroller, type, enabled))                                                                       \
    X(char*, SDL_GetClipboardText, (void), ())                                                               \
    X(int, SDL_GetCurrentDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))       \
    X(const char*, SDL_GetCurrentVideoDriver, (void), ())                                                    \
    X(SDL_Cursor*, SDL_GetCursor, (void), ())                                                                \
    X(SDL_Cursor*, SDL_GetDefaultCursor, (void), ())                                                         \
    X(int, SDL_GetDesktopDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))       \
    X(int, SDL_GetDisplayDPI, (int displayIndex, float* ddpi, float* hdpi, float* vdpi),                     \
      (displayIndex, ddpi, hdpi, vdpi))                                                                      \
    X(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))             \
    X(const char*, SDL_GetError, (void), ())                                                                 \
    X(Uint32, SDL_GetGlobalMouseState, (int* x, int* y), (x, y))                                             \
    X(SDL_Window*, SDL_GetKeyboardFocus, (void), ())                                                         \
    X(const Uint8*, SDL_GetKeyboardState, (int* numkeys), (numkeys))                                         \
    X(SDL_Keymod, SDL_GetModState, (void), ())                                                               \
    X(SDL_Window*, SDL_GetMouseFocus, (void), ())                                                            \
    X(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y))                                                   \
    X(Uint64, SDL_GetPerformanceCounter, (void), ())                                                         \
    X(Uint64, SDL_GetPerformanceFrequency, (void), ())                                                       \
    X(Uint32, SDL_GetQueuedAudioSize, (SDL_AudioDeviceID dev), (dev))                                        \
    X(SDL_Scancode, SDL_GetScancodeFromName, (const char* name), (name))                                     \
    X(const char*, SDL_GetScancodeName, (SDL_Scancode scancode), (scancode))                                 \
    X(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))                                       \
    X(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))                                           \
    X(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))                    \
    X(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))                        \
    X(const char*, SDL_GetWindowTitle, (SDL_Window * window), (window))                                      \
    X(int, SDL_Init, (Uint32 flags), (flags))                                                                \
    X(int, SDL_InitSubSystem, (Uint32 flags), (flags))                                                       \
    X(SDL_bool, SDL_IsGameController, (int joystick_index), (joystick_index))                                \
    X(SDL_JoystickID, SDL_JoystickGetDeviceInstanceID, (int device_index), (device_index))                   \
    X(int, SDL_LockSurface, (SDL_Surface * surface), (surface))                                              \
    X(int, SDL_NumJoysticks, (void), ())                                                                     \
    X(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                                \
      (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,             \
       int allowed_changes),                                                                                 \
      (device, iscapture, desired, obtained, allowed_changes))                                               \
    X(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))                    \
    X(int, SDL_PollEvent, (SDL_Event * event), (event))                                                      \
    X(int, SDL_QueueAudio, (SDL_AudioDeviceID dev, const void* data, Uint32 len), (dev, data, len))          \
    X(int, SDL_SetClipboardText, (const char* text), (text))                                                 \
    X(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor))                                                  \
    X(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))                           \
    X(int, SDL_SetRelativeMouseMode, (SDL_bool enabled), (enabled))                                          \
    X(int, SDL_SetWindowDisplayMode, (SDL_Window * window, const SDL_DisplayMode* mode), (window, mode))     \
    X(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))                    \
    X(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h))   \
    X(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))                      \
    X(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))                          \
    X(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))                   \
    X(int, SDL_ShowCursor, (int toggle), (toggle))                                                           \
    X(int, SDL_ShowSimpleMessageBox,                                                                         \
      (Uint32 flags, const char* title, const char* message, SDL_Window* window),                            \
      (flags, title, message, window))                                                                       \
    X(void, SDL_StartTextInput, (void), ())                                                                  \
    X(void, SDL_StopTextInput, (void), ())                                                                   \
    X(void, SDL_UnlockSurface, (SDL_Surface * surface), (surface))                                           \
    X(SDL_bool, SDL_Vulkan_CreateSurface,                                                                    \
      (SDL_Window * window, VkInstance instance, VkSurfaceKHR * surface), (window, instance, surface))       \
    X(void, SDL_Vulkan_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))               \
    X(SDL_bool, SDL_Vulkan_GetInstanceExtensions,                                                            \
      (SDL_Window * window, unsigned int* pCount, const char** pNames), (window, pCount, pNames))            \
    X(void, SDL_WarpMouseInWindow, (SDL_Window * window, int x, int y), (window, x, y))                      \
    X(void, SDL_free, (void* mem), (mem))

// Makes one forwarder from a list entry. params and args carry their own parentheses, so their
// commas do not split the macro's arguments: SDL_ShowCursor becomes int SDLCALL SDL_ShowCursor
// (int toggle), ending in return real (toggle). The string for dlsym and the pointer's type both
// come from name, so they cannot drift apart. Each body has its own static, so the lookup happens
// at that function's first call and later calls go straight through the pointer. Returning a void
// call from a void function is valid, so one form serves all entries.
#define TNRX_SDL_FORWARD(ret, name, params, args)                                     \
    ret SDLCALL name params {                                                         \
        static const auto real = reinterpret_cast<decltype(&name)>(sdl_entry(#name)); \
        return real args;                                                             \
    }
// The definitions take C linkage from SDL's header, which declared them first, so callers link to
// them under the plain names. A newly used SDL function needs an entry in the list, or the link
// fails unless SDL itself is linked.
TNRX_SDL_FUNCTIONS(TNRX_SDL_FORWARD)
#undef TNRX_SDL_FORWARD

// Tearing down what was never started does not open the library: a run that never needed
// SDL (--install, a headless run without sound) ends the same where it is missing.
void SDLCALL SDL_Quit(void) {
    // Asked on every call and not cached, since the library may be opened between two calls.
    if (!sdl_in_process()) return;
    // When only other code loaded the library, this opens it by name and gets the same copy, so
    // the shutdown reaches the state that code uses. SDL_Quit does not unload the library, so the
    // cached pointers still serve a later SDL_Init.
    static const auto real = reinterpret_cast<decltype(&SDL_Quit)>(sdl_entry("SDL_Quit"));
    real();
}

void SDLCALL SDL_QuitSubSystem(Uint32 flags) {
    // A subsystem can only have been started through a loaded library, so without one there is
    // nothing to stop and flags is ignored.
    if (!sdl_in_process()) return;
    static const auto real = reinterpret_cast<decltype(&SDL_QuitSubSystem)>(sdl_entry("SDL_QuitSubSystem"));
    real(flags);
}

// A variadic function cannot pass its arguments on: the text is formatted here.
int SDLCALL SDL_SetError(SDL_PRINTF_FORMAT_STRING const char* fmt, ...) {
    // decltype keeps the variadic type, which the call below needs to pass its arguments the way
    // the library reads them.
    static const auto real = reinterpret_cast<decltype(&SDL_SetError)>(sdl_entry("SDL_SetError"));
    // Local to the call, so concurrent callers do not share it. A text longer than 1023 characters
    // is cut, and vsnprintf still ends it with a zero.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The finished text goes in as an argument, not as the format: if a file name had put %s into
    // it, a second round of formatting would look for an argument that is not there.
    return real("%s", text);
}
