#pragma once
// Unicode text. Built from and given back as UTF-8; length and character access count code points.
// Bytes that are not valid UTF-8 are kept one per character (U+DC80 + byte) and written back
// unchanged, so any 8-bit argument text survives a round trip.

#include <string>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/Object.h"

namespace Osp { namespace Base {

class String : public Object {
 public:
  String() = default;
  String(const char* utf8);  // NOLINT: implicit, like a literal
  String(const std::string& utf8);  // NOLINT
  String(const String& other) = default;
  String& operator=(const String& other) = default;

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  /// E_OUT_OF_RANGE, leaving `ch` unchanged, outside 0..length-1.
  result GetCharAt(int index, mchar& ch) const;
  result SetCharAt(mchar ch, int index);

  result Append(const String& other);
  result Append(const char* utf8);
  result Append(mchar ch);
  result Append(int value);
  /// Removes white space (Unicode White_Space) at both ends.
  void Trim();
  void Clear() { text_.clear(); }
  int IndexOf(mchar ch, int start = 0) const;
  String SubString(int start, int length) const;

  std::string ToUtf8() const;

  bool Equals(const Object& other) const override;
  int GetHashCode() const override;
  bool operator==(const String& other) const { return text_ == other.text_; }
  bool operator!=(const String& other) const { return text_ != other.text_; }
  String& operator+=(const String& other) { text_ += other.text_; return *this; }
  friend String operator+(String a, const String& b) { a += b; return a; }

  /// The code points, for code that walks them directly.
  const std::u32string& Chars() const { return text_; }

 private:
  std::u32string text_;
};

}}  // namespace Osp::Base
