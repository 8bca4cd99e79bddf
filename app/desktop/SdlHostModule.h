#pragma once
// The window's host, from the SDL module zanifon-sdl.so, loaded only here: nothing else of the program
// maps SDL or the window system.
//
// Where the module is looked for, first match only:
//  1. $ZANIFON_SDL_MODULE, when set and not empty (a path; a bare name is taken in the current folder);
//  2. when the running program is the one this build made, the module this build made;
//  3. otherwise the installed layout: <libdir>/zanifon/zanifon-sdl.so, found from the running program's
//     folder (/proc/self/exe) through the bindir -> libdir path of the configured installation.
// The module stays mapped until the process ends (SDL's libraries must not lose their code while
// their threads and handlers may still run); the host is destroyed with this object.

#include <string>

#include "platform/host/Host.h"

struct ZanifonSdlLiveAudio;

class SdlHostModule {
 public:
  SdlHostModule() = default;
  /// Destroys the host (closing its devices, the window and SDL). Main thread.
  ~SdlHostModule();
  SdlHostModule(const SdlHostModule&) = delete;
  SdlHostModule& operator=(const SdlHostModule&) = delete;

  /// Loads the module and opens the window, with the icon "/Res/icons/hicolor/64x64/apps/zanifon.png"
  /// (none when it does not decode). Storage must be configured first. False with one line (no newline)
  /// in `error`: the module's file and what is wrong with it (missing, not a loadable library, not a
  /// Zanifon window module, built for another interface version), or "can't open the window: " and
  /// SDL's reason. Main thread, once.
  bool Open(std::string& error);
  /// The open host; null before a successful Open.
  host::Host* Get() const { return host_; }

  /// The module's path by the rules above, for the running program.
  static std::string ModulePath();
  /// A box with `title` and `text` and an OK button on the display, without opening the window;
  /// returns once it is closed. False when it can't be shown (no usable module, no display). Main
  /// thread.
  static bool ShowMessage(const std::string& title, const std::string& text);

  /// Loads the module for `zanifon live`, which opens sound devices and no window: its live-audio
  /// functions (SdlHostModule.h of the module), or null with one line in `error` naming the module's
  /// file and what is wrong with it, as Open says it. The module stays mapped. Main thread.
  static const ZanifonSdlLiveAudio* LoadLiveAudio(std::string& error);

 private:
  /// The module loaded and checked (its interface version, then each symbol in `symbols`); null with
  /// the line for `error`, where `what` names the module ("the window module <path>").
  static void* Load(const std::string& path, const std::string& what, const char* const* symbols,
                    std::string& error);

  host::Host* host_ = nullptr;
  void (*destroy_)(host::Host*) = nullptr;
};
