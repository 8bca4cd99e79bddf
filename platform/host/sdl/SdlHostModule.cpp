// The entry points of zanifon-sdl.so. The module is built with hidden visibility: these are its only
// exported symbols. No C++ exception leaves them.

#include "platform/host/sdl/SdlHostModule.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "platform/host/sdl/SdlHost.h"
#include "platform/host/sdl/SdlLiveAudio.h"

// Hidden visibility keeps a symbol from dlsym, so each function the loader looks up by name has to
// carry this attribute.
#define ZANIFON_SDL_EXPORT __attribute__((visibility("default")))

namespace {

// The message passes through "%s", so a percent sign in it is printed as it stands. A long one is
// cut: with errorSize 8, "unknown failure in the SDL host" becomes "unknown" plus the NUL.
void SetError(char* error, std::size_t errorSize, const char* message) {
  if (error && errorSize > 0) std::snprintf(error, errorSize, "%s", message);
}

}  // namespace

extern "C" {

ZANIFON_SDL_EXPORT int zanifon_sdl_host_abi(void) { return ZANIFON_SDL_HOST_ABI; }

ZANIFON_SDL_EXPORT host::Host* zanifon_sdl_host_create(const ZanifonSdlOptions* options, char* error,
                                                       std::size_t errorSize) {
  try {
    auto sdl = std::make_unique<host::SdlHost>();
    host::SdlIcon icon;
    // Null options leave the icon as default-constructed.
    if (options) icon = {options->iconPixels, options->iconWidth, options->iconHeight};
    if (!sdl->Open(icon)) {
      // Copied out before the return, which destroys the host.
      SetError(error, errorSize, sdl->LastError());
      return nullptr;
    }
    // Ownership passes to the caller; on the failure paths the unique_ptr frees the host.
    return sdl.release();
  } catch (const std::exception& e) {
    SetError(error, errorSize, e.what());
  } catch (...) {
    SetError(error, errorSize, "unknown failure in the SDL host");
  }
  return nullptr;
}

ZANIFON_SDL_EXPORT void zanifon_sdl_host_destroy(host::Host* host) { delete host; }

ZANIFON_SDL_EXPORT int zanifon_sdl_show_message(const char* title, const char* text) {
  // A static call, so it needs no host from zanifon_sdl_host_create.
  return host::SdlHost::ShowMessage(title ? title : "", text ? text : "") ? 0 : -1;
}

// The table is static: the caller frees nothing, and the pointer holds only while the module stays
// loaded.
ZANIFON_SDL_EXPORT const ZanifonSdlLiveAudio* zanifon_sdl_live_audio(void) { return host::SdlLiveAudioTable(); }

}  // extern "C"
