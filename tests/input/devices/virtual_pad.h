#pragma once
// SDL2 virtual game controllers typed by vendor and product id, for tests that drive the
// input layer through SDL's own controller path. SDL must be initialised with its
// game-controller subsystem.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tnrx::input::test {

struct PadModel {
    uint16_t vendor;
    uint16_t product;
    const char* name;
};

inline constexpr PadModel kSwitchPro{0x057e, 0x2009, "Switch Pro test pad"};
inline constexpr PadModel kDualShock4{0x054c, 0x05c4, "DualShock 4 test pad"};
inline constexpr PadModel kXboxOne{0x045e, 0x02ea, "Xbox test pad"};

struct RumbleCall {
    uint16_t low, high;
};

inline constexpr const char* kIdentityMapping =
    "a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,leftshoulder:b9,"
    "rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,misc1:b15,paddle1:b16,"
    "paddle2:b17,paddle3:b18,paddle4:b19,touchpad:b20,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "lefttrigger:a4,righttrigger:a5,";

class VirtualPad {
public:
    explicit VirtualPad(const PadModel& model) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.vendor_id = model.vendor;
        d.product_id = model.product;
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = model.name;
        d.userdata = this;
        d.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&d);
        // SDL's built-in mappings for some ids expect another button and axis order; the
        // virtual device reports SDL's own order, so it gets a mapping that says so.
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof(guid));
        const std::string mapping = std::string(guid) + "," + model.name + "," + kIdentityMapping;
        SDL_GameControllerAddMapping(mapping.c_str());
        joystick_ = SDL_JoystickOpen(index);
        id = static_cast<uint32_t>(SDL_JoystickInstanceID(joystick_));
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(joystick_, axis, value);
    }
    // A trigger from 0 to 32767 as the controller reports it (the virtual axis is full range).
    void trigger(SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value * 2 - 32767));
    }
    void detach() {
        if (joystick_ == nullptr) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(i)) == id) {
                SDL_JoystickClose(joystick_);
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        joystick_ = nullptr;
    }

    uint32_t id = 0;
    std::vector<RumbleCall> rumbles;

private:
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace tnrx::input::test
