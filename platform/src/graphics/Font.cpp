/*
 * Measures and wraps text, and supplies the faces that drawing rasterises with. Construct takes a
 * shared FontFace by weight and size. Measuring stays on that 1x face, so layout does not depend
 * on pixel scale, while GetFaceAt fetches a larger face for scaled drawing.
 */
#include "Osp/Graphics/Font.h"

#include <algorithm>

#include "platform/src/graphics/FontFace.h"

namespace Osp { namespace Graphics {

using Base::E_INVALID_ARG;
using Base::E_INVALID_STATE;
using Base::E_SUCCESS;
using Base::E_SYSTEM;

namespace {

constexpr int kMinSize = 4;
constexpr int kMaxSize = 200;
constexpr int kCheckSize = 16;

bool IsSpace(Base::mchar c) { return c == U' ' || c == U'\t'; }

}  // namespace

Font::~Font() = default;
Font::Font(const Font& other) = default;
Font& Font::operator=(const Font& other) = default;

// Either style bit is enough, and bold wins when both are set. Members change only once a face is
// found, so a failed call leaves an earlier font usable.
Base::result Font::Construct(int style, int size) {
  if ((style & (FONT_STYLE_PLAIN | FONT_STYLE_BOLD)) == 0 || size < kMinSize || size > kMaxSize) {
    return E_INVALID_ARG;
  }
  std::shared_ptr<FontFace> face = FontFace::Get((style & FONT_STYLE_BOLD) != 0, size, nullptr);
  if (!face) return E_SYSTEM;
  face_ = std::move(face);
  style_ = style;
  size_ = size;
  // The scaled face belongs to the previous style and size; scale 0 forces the next scaled request
  // to fetch again.
  scaledFace_.reset();
  scaledScale_ = 0;
  return E_SUCCESS;
}

FontFace* Font::GetFaceAt(int pixelScale) const {
  if (!face_ || pixelScale <= 1) return face_.get();
  if (scaledScale_ != pixelScale) {
    // The size limit binds only Construct: size 200 at scale 2 asks for 400. A null result is
    // remembered too, until the scale changes or Construct succeeds.
    scaledFace_ = FontFace::Get((style_ & FONT_STYLE_BOLD) != 0, size_ * pixelScale, nullptr);
    scaledScale_ = pixelScale;
  }
  return scaledFace_.get();
}

Base::result Font::GetTextExtent(const Base::String& text, int length, Dimension& extent) const {
  if (!face_) return E_INVALID_STATE;
  // A negative or too large length means the whole text.
  const int n = (length < 0 || length > text.GetLength()) ? text.GetLength() : length;
  extent = Dimension(face_->TextWidth(text.SubString(0, n).ToUtf8()), face_->LineHeight());
  return E_SUCCESS;
}

int Font::GetTextWidth(const std::string& utf8) const { return face_ ? face_->TextWidth(utf8) : 0; }

int Font::GetLineHeight() const { return face_ ? face_->LineHeight() : 0; }

int Font::GetAscent() const { return face_ ? face_->Ascent() : 0; }

std::vector<Base::String> Font::WrapText(const Base::String& text, int width) const {
  std::vector<Base::String> lines;
  const std::u32string& chars = text.Chars();
  auto toString = [](const std::u32string& s) {
    Base::String str;
    for (Base::mchar c : s) str.Append(c);
    return str;
  };
  auto widthOf = [&](const std::u32string& s) { return GetTextWidth(toString(s).ToUtf8()); };

  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(chars.find(U'\n', start), chars.size());
    const std::u32string paragraph = chars.substr(start, end - start);
    std::u32string line;
    std::size_t i = 0;
    bool anyLine = false;
    while (i < paragraph.size()) {
      while (i < paragraph.size() && IsSpace(paragraph[i])) ++i;
      std::size_t j = i;
      while (j < paragraph.size() && !IsSpace(paragraph[j])) ++j;
      if (i == j) break;
      std::u32string word = paragraph.substr(i, j - i);
      i = j;
      // The joined line is measured whole, since shaping can make it differ from the sum of its
      // words.
      const std::u32string candidate = line.empty() ? word : line + U' ' + word;
      if (widthOf(candidate) <= width) {
        line = candidate;
        continue;
      }
      if (!line.empty()) {
        lines.push_back(toString(line));
        anyLine = true;
        line.clear();
      }
      // A word too wide on its own is broken between characters, at least one character a line.
      while (!word.empty() && widthOf(word) > width) {
        std::size_t take = 1;
        while (take < word.size() && widthOf(word.substr(0, take + 1)) <= width) ++take;
        lines.push_back(toString(word.substr(0, take)));
        anyLine = true;
        word.erase(0, take);
      }
      line = word;
    }
    // An empty paragraph still yields a line, so "a\n" gives "a" and "". anyLine avoids an extra
    // blank when breaking a word used up all its characters.
    if (!line.empty() || !anyLine) lines.push_back(toString(line));
    if (end >= chars.size()) break;
    start = end + 1;
  }
  return lines;
}

bool Font::CheckAvailable(std::string& error) {
  for (bool bold : {false, true}) {
    // Regular is tried before bold, and error describes the first that fails.
    if (!FontFace::Get(bold, kCheckSize, &error)) return false;
  }
  return true;
}

}}  // namespace Osp::Graphics
