#include "app/desktop/SdlHostModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Osp/Graphics/Bitmap.h"
#include "Osp/Media/Image.h"
#include "platform/host/sdl/SdlHostModule.h"

// Set by app/CMakeLists.txt: the module's file name, the installed module's folder relative to the
// installed program's folder, and this build's program and module (absolute paths).
#ifndef ZANIFON_SDL_MODULE_NAME
#error "ZANIFON_SDL_MODULE_NAME, ZANIFON_SDL_MODULE_FROM_BINDIR, ZANIFON_BUILD_PROGRAM and ZANIFON_BUILD_SDL_MODULE come from the build"
#endif

namespace {

/// The running program's path, empty when /proc is not there.
std::string RunningProgram() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

/// dlerror()'s text on one line, without the file name it usually starts with (the caller names it).
std::string LoaderError(const std::string& path) {
  const char* raw = dlerror();
  std::string text = raw ? raw : "unknown error";
  if (text.compare(0, path.size() + 2, path + ": ") == 0) text.erase(0, path.size() + 2);
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

}  // namespace

std::string SdlHostModule::ModulePath() {
  const char* forced = std::getenv("ZANIFON_SDL_MODULE");
  if (forced && *forced) {
    std::string path = forced;
    // dlopen searches the library path for a name without a slash; the variable names a file.
    return path.find('/') == std::string::npos ? "./" + path : path;
  }
  const std::string program = RunningProgram();
  char built[PATH_MAX];
  if (!program.empty() && realpath(ZANIFON_BUILD_PROGRAM, built) && program == built) return ZANIFON_BUILD_SDL_MODULE;
  // /proc/self/exe has no links in it, so ".." can be taken away by the letter.
  const std::filesystem::path binDir =
      program.empty() ? std::filesystem::path(".") : std::filesystem::path(program).parent_path();
  return (binDir / ZANIFON_SDL_MODULE_FROM_BINDIR / ZANIFON_SDL_MODULE_NAME).lexically_normal().string();
}

SdlHostModule::~SdlHostModule() {
  if (host_) destroy_(host_);
}

void* SdlHostModule::Load(const std::string& path, const std::string& what, const char* const* symbols,
                         std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    error = what + " is missing (" + std::strerror(errno) + "); reinstall zanifon or set ZANIFON_SDL_MODULE";
    return nullptr;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    error = "can't load " + what + ": " + LoaderError(path);
    return nullptr;
  }
  auto fail = [&](const std::string& message) -> void* {
    dlclose(module);
    error = message;
    return nullptr;
  };
  auto abi = reinterpret_cast<ZanifonSdlHostAbiFn>(dlsym(module, ZANIFON_SDL_HOST_ABI_SYMBOL));
  if (!abi) return fail(what + " is not a Zanifon window module: " + LoaderError(path));
  const int version = abi();
  if (version != ZANIFON_SDL_HOST_ABI)
    return fail(what + " was built for another zanifon (module interface " + std::to_string(version) +
                ", this program needs " + std::to_string(ZANIFON_SDL_HOST_ABI) + ")");
  for (const char* const* symbol = symbols; *symbol; ++symbol)
    if (!dlsym(module, *symbol)) return fail(what + " is not a Zanifon window module: " + LoaderError(path));
  return module;
}

const ZanifonSdlLiveAudio* SdlHostModule::LoadLiveAudio(std::string& error) {
  const std::string path = ModulePath();
  static const char* const kSymbols[] = {ZANIFON_SDL_LIVE_AUDIO_SYMBOL, nullptr};
  void* module = Load(path, "the window module " + path, kSymbols, error);
  if (!module) return nullptr;
  auto table = reinterpret_cast<ZanifonSdlLiveAudioFn>(dlsym(module, ZANIFON_SDL_LIVE_AUDIO_SYMBOL));
  return table();
}

bool SdlHostModule::Open(std::string& error) {
  if (host_) {
    error = "the window is already open";
    return false;
  }
  const std::string path = ModulePath();
  static const char* const kSymbols[] = {ZANIFON_SDL_HOST_CREATE_SYMBOL, ZANIFON_SDL_HOST_DESTROY_SYMBOL, nullptr};
  void* module = Load(path, "the window module " + path, kSymbols, error);
  if (!module) return false;
  auto create = reinterpret_cast<ZanifonSdlHostCreateFn>(dlsym(module, ZANIFON_SDL_HOST_CREATE_SYMBOL));
  auto destroy = reinterpret_cast<ZanifonSdlHostDestroyFn>(dlsym(module, ZANIFON_SDL_HOST_DESTROY_SYMBOL));

  // The framework decodes the icon; the module takes plain pixels and needs no image library.
  Osp::Media::Image decoder;
  std::unique_ptr<Osp::Graphics::Bitmap> icon;
  if (decoder.Construct() == Osp::Base::E_SUCCESS)
    icon.reset(decoder.DecodeN("/Res/icons/hicolor/64x64/apps/zanifon.png",
                               Osp::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
  ZanifonSdlOptions options = {};
  if (icon) options = {icon->GetPixels(), icon->GetWidth(), icon->GetHeight()};

  char reason[512] = "";
  host::Host* opened = create(&options, reason, sizeof reason);
  if (!opened) {
    // The module stays mapped: SDL may have started threads or handlers before it gave up.
    error = std::string("can't open the window: ") + reason;
    return false;
  }
  host_ = opened;
  destroy_ = destroy;
  return true;
}

bool SdlHostModule::ShowMessage(const std::string& title, const std::string& text) {
  const std::string path = ModulePath();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  // Kept mapped, as for the window: SDL may leave handlers behind.
  auto abi = reinterpret_cast<ZanifonSdlHostAbiFn>(dlsym(module, ZANIFON_SDL_HOST_ABI_SYMBOL));
  if (!abi || abi() != ZANIFON_SDL_HOST_ABI) return false;
  auto show = reinterpret_cast<ZanifonSdlShowMessageFn>(dlsym(module, ZANIFON_SDL_SHOW_MESSAGE_SYMBOL));
  return show && show(title.c_str(), text.c_str()) == 0;
}
