#pragma once
// One opened DejaVu Sans face at one pixel size, shared by every Font of that style and size, with a
// cache of rendered strings so a redraw of the same text costs only the blending. Locked: any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct _TTF_Font;

namespace Osp { namespace Graphics {

/// A rendered line of text: its coverage (0 none .. 255 full), row-major, width x height (the face's
/// line height).
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

class FontFace {
 public:
  /// The shared face, opened on first request; null with a one-line reason in `error`.
  static std::shared_ptr<FontFace> Get(bool bold, int size, std::string* error);
  /// The font file fontconfig gives for DejaVu Sans (bold or not); false with a reason when it gives
  /// none or only a substitute of another family.
  static bool Locate(bool bold, std::string& file, std::string& error);

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  /// Null for text with nothing to draw. Control characters are left out.
  std::shared_ptr<const TextMask> Render(const std::string& utf8);
  int TextWidth(const std::string& utf8);
  int LineHeight() const { return lineHeight_; }
  int Ascent() const { return ascent_; }

 private:
  explicit FontFace(_TTF_Font* font);
  static bool Search(bool bold, std::string& file, std::string& error);

  _TTF_Font* font_;
  int lineHeight_ = 0;
  int ascent_ = 0;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const TextMask>> cache_;
};

}}  // namespace Osp::Graphics
