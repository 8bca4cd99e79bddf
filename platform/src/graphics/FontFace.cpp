#include "platform/src/graphics/FontFace.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <utility>

namespace Osp { namespace Graphics {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
/// Rendered strings kept per face; the app shows a few dozen at most, so a full cache is simply dropped.
constexpr std::size_t kCacheLimit = 256;

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

/// The text without control characters (a "\n" measures and draws as nothing).
std::string Printable(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  }
  return out;
}

}  // namespace

bool FontFace::Locate(bool bold, std::string& file, std::string& error) {
  // Asked once per style: the answer is kept, and fontconfig is shut down again after the search so
  // that none of its memory stays behind.
  static std::mutex locateMutex;
  static std::string known[2];
  std::lock_guard<std::mutex> lock(locateMutex);
  std::string& cached = known[bold ? 1 : 0];
  if (!cached.empty()) {
    file = cached;
    return true;
  }
  const bool found = Search(bold, file, error);
  if (found) cached = file;
  FcFini();
  return found;
}

bool FontFace::Search(bool bold, std::string& file, std::string& error) {
  const std::string name = bold ? std::string(kFamily) + ":bold" : std::string(kFamily);
  const std::string missing = std::string("No font found for \"") + name + "\" (install fonts-dejavu-core)";
  if (!FcInit()) {
    error = "Cannot start fontconfig to look for \"" + name + "\"";
    return false;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) {
    error = missing;
    return false;
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &res);
  FcPatternDestroy(pattern);
  bool found = false;
  if (match != nullptr) {
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    // fontconfig always offers some font; only DejaVu Sans itself will do.
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(kFamily)) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      file = reinterpret_cast<const char*>(path);
      found = true;
    }
    FcPatternDestroy(match);
  }
  if (!found) error = missing;
  return found;
}

std::shared_ptr<FontFace> FontFace::Get(bool bold, int size, std::string* error) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  static std::map<std::pair<bool, int>, std::shared_ptr<FontFace>> faces;
  const auto key = std::make_pair(bold, size);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;

  std::string reason;
  std::string file;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    reason = std::string("Cannot start SDL_ttf: ") + TTF_GetError();
  } else if (Locate(bold, file, reason)) {
    TTF_Font* font = TTF_OpenFont(file.c_str(), size);
    if (font == nullptr) {
      reason = "Cannot open font file \"" + file + "\": " + TTF_GetError();
    } else {
      std::shared_ptr<FontFace> face(new FontFace(font));
      faces.emplace(key, face);
      return face;
    }
  }
  if (error != nullptr) *error = reason;
  return nullptr;
}

FontFace::FontFace(TTF_Font* font) : font_(font) {
  TTF_SetFontHinting(font_, TTF_HINTING_LIGHT);
  lineHeight_ = TTF_FontHeight(font_);
  ascent_ = TTF_FontAscent(font_);
}

FontFace::~FontFace() {
  if (TTF_WasInit()) TTF_CloseFont(font_);
}

int FontFace::TextWidth(const std::string& utf8) {
  const std::string text = Printable(utf8);
  if (text.empty()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font_, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

std::shared_ptr<const TextMask> FontFace::Render(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cache_.find(utf8);
  if (it != cache_.end()) return it->second;

  std::shared_ptr<const TextMask> result;
  const std::string text = Printable(utf8);
  if (!text.empty()) {
    // Rendered white; only the coverage (alpha) is kept and the canvas tints it.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (surface != nullptr) {
      SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(surface);
      if (argb != nullptr) {
        auto mask = std::make_shared<TextMask>();
        mask->width = argb->w;
        mask->height = argb->h;
        mask->coverage.resize(static_cast<std::size_t>(argb->w) * argb->h);
        SDL_LockSurface(argb);
        for (int y = 0; y < argb->h; ++y) {
          const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                   static_cast<std::ptrdiff_t>(y) * argb->pitch);
          for (int x = 0; x < argb->w; ++x) mask->coverage[static_cast<std::size_t>(y) * argb->w + x] = row[x] >> 24;
        }
        SDL_UnlockSurface(argb);
        SDL_FreeSurface(argb);
        result = std::move(mask);
      }
    }
  }
  if (cache_.size() >= kCacheLimit) cache_.clear();
  cache_.emplace(utf8, result);
  return result;
}

}}  // namespace Osp::Graphics
