/*
 * Holds text as UTF-32 code points, so indexes and lengths count code points, not bytes, and
 * converts from and to UTF-8 at the edges. Decode turns each invalid byte into a marker code point
 * and Encode turns the marker back into that byte, so even malformed input comes out of ToUtf8 as
 * it went in.
 */
#include "Osp/Base/String.h"

#include <functional>

#include "Osp/Base/Integer.h"

namespace Osp { namespace Base {

namespace {

// Invalid bytes are carried as lone low surrogates U+DC80..U+DCFF, which valid UTF-8 never yields.
constexpr char32_t kEscapeBase = 0xDC00;

std::u32string Decode(const char* s, size_t n) {
  std::u32string out;
  out.reserve(n);
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    // The lead byte's top bits give the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3
    // and 0xF0 gives 4. A stray continuation byte, or 0xF8 and above, gives 0 and is invalid.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    char32_t cp = 0;
    bool ok = len > 0 && i + len <= n;
    if (ok) {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (int k = 1; k < len && ok; ++k) {
        unsigned char cc = p[i + k];
        if ((cc & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
      static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      // For example, C0 80 would decode to 0, which is below kMin[2] = 0x80.
      if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    }
    if (ok) {
      out.push_back(cp);
      i += static_cast<size_t>(len);
    } else {
      // Only one byte is escaped and decoding resumes at the next, so valid text after a broken
      // sequence is kept: E2 82 41 gives U+DCE2, U+DC82 and then 'A'.
      out.push_back(kEscapeBase + c);
      ++i;
    }
  }
  return out;
}

void Encode(char32_t cp, std::string& out) {
  // Tested before the ranges below, which would otherwise write a marker as three bytes: U+DCE2
  // must come out as the single byte E2.
  if (cp >= 0xDC80 && cp <= 0xDCFF) {
    out.push_back(static_cast<char>(cp - kEscapeBase));
  } else if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// A null pointer gives an empty string.
String::String(const char* utf8) {
  if (utf8) text_ = Decode(utf8, std::char_traits<char>::length(utf8));
}

String::String(const std::string& utf8) : text_(Decode(utf8.data(), utf8.size())) {}

result String::GetCharAt(int index, mchar& ch) const {
  if (index < 0 || index >= GetLength()) return E_OUT_OF_RANGE;
  ch = text_[static_cast<size_t>(index)];
  return E_SUCCESS;
}

result String::SetCharAt(mchar ch, int index) {
  if (index < 0 || index >= GetLength()) return E_OUT_OF_RANGE;
  text_[static_cast<size_t>(index)] = ch;
  return E_SUCCESS;
}

result String::Append(const String& other) {
  text_ += other.text_;
  return E_SUCCESS;
}

result String::Append(const char* utf8) { return Append(String(utf8)); }

result String::Append(mchar ch) {
  text_.push_back(ch);
  return E_SUCCESS;
}

result String::Append(int value) { return Append(Integer::ToString(value)); }

void String::Trim() {
  size_t begin = 0;
  size_t end = text_.size();
  while (begin < end && IsWhiteSpace(text_[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text_[end - 1])) --end;
  // Text that is all white space ends with begin equal to end and becomes empty.
  text_ = text_.substr(begin, end - begin);
}

// A negative start counts as 0, and a start past the end finds nothing and gives -1.
int String::IndexOf(mchar ch, int start) const {
  if (start < 0) start = 0;
  size_t at = text_.find(ch, static_cast<size_t>(start));
  return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

// A start outside the text or a length below 1 gives an empty string, and a length past the end is
// cut: SubString(3, 10) of "hello" is "lo".
String String::SubString(int start, int length) const {
  String out;
  if (start < 0 || length <= 0 || start >= GetLength()) return out;
  out.text_ = text_.substr(static_cast<size_t>(start), static_cast<size_t>(length));
  return out;
}

std::string String::ToUtf8() const {
  std::string out;
  out.reserve(text_.size());
  for (char32_t c : text_) Encode(c, out);
  return out;
}

bool String::Equals(const Object& other) const {
  const auto* s = dynamic_cast<const String*>(&other);
  return s && s->text_ == text_;
}

// Computed from the text, not the address, so that strings that are Equals also hash alike.
int String::GetHashCode() const {
  return static_cast<int>(std::hash<std::u32string>()(text_));
}

}}  // namespace Osp::Base
