#pragma once
// The window backend as a loadable module, zanifon-sdl.so: the program loads it (dlopen) only when it
// opens the window, so that `zanifon render`, --help and --version map neither SDL nor the window
// system. This header is the whole contract between the program and the module and needs no SDL
// header. The module exports exactly the three functions below and calls nothing of the program: what
// it needs from the framework (the window icon) comes in ZanifonSdlOptions.
//
// ZANIFON_SDL_HOST_ABI changes with anything both sides must agree on: these functions, the options'
// layout, and the virtual functions of host/Host.h (the program calls them through the returned
// pointer). The loader refuses a module built with another number.

#include <cstddef>
#include <cstdint>

#include "platform/host/Host.h"

#define ZANIFON_SDL_HOST_ABI 1

/// The names the loader looks up.
#define ZANIFON_SDL_HOST_ABI_SYMBOL "zanifon_sdl_host_abi"
#define ZANIFON_SDL_HOST_CREATE_SYMBOL "zanifon_sdl_host_create"
#define ZANIFON_SDL_HOST_DESTROY_SYMBOL "zanifon_sdl_host_destroy"

extern "C" {

struct ZanifonSdlOptions {
  /// The window's icon: iconWidth x iconHeight ARGB8888 pixels (0xAARRGGBB, straight alpha), row-major,
  /// no padding, read only during zanifon_sdl_host_create. Null (or a size below 1 x 1): no icon.
  const std::uint32_t* iconPixels;
  int iconWidth;
  int iconHeight;
};

/// ZANIFON_SDL_HOST_ABI as the module was built.
int zanifon_sdl_host_abi(void);
// Verbosity comes through the environment, not the options: the module reads ZANIFON_VERBOSE when it
// opens the window (SdlHost.h), and the program's --verbose sets it to 1 before loading the module.

/// Starts SDL and opens the window, as host::SdlHost::Open (see SdlHost.h). Main thread, at most one host
/// at a time. The open host, which the caller installs with host::Host::Set and later hands to
/// zanifon_sdl_host_destroy; or null with SDL's one-line reason in `error` (NUL-terminated, cut to
/// errorSize bytes).
host::Host* zanifon_sdl_host_create(const ZanifonSdlOptions* options, char* error, std::size_t errorSize);
/// Closes the audio devices, the window and SDL, and frees the host. Null does nothing. Main thread.
void zanifon_sdl_host_destroy(host::Host* host);

}  // extern "C"

using ZanifonSdlHostAbiFn = decltype(&zanifon_sdl_host_abi);
using ZanifonSdlHostCreateFn = decltype(&zanifon_sdl_host_create);
using ZanifonSdlHostDestroyFn = decltype(&zanifon_sdl_host_destroy);
