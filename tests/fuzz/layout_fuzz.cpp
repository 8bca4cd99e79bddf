// The layout reader on any text: it fails with one line of plain text naming the file and the line
// (what it quotes from the file escaped), or gives a
// layout whose every control fits its form or popup, with unique names and at most one button per
// key.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "platform/src/ui/LayoutParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::Layout layout;
  std::string error;
  if (!platform::ParseLayout(text, "fuzz.res", layout, error)) {
    FUZZ_CHECK(error.compare(0, 9, "fuzz.res:") == 0, "the error does not name the file");
    FUZZ_CHECK(fuzz::IsOneLine(error), "the error is not one line");
    for (unsigned char c : error) FUZZ_CHECK(c >= 0x20 && c != 0x7F, "the error holds a control character");
    return 0;
  }
  FUZZ_CHECK(layout.kind == "form" || layout.kind == "popup", "a layout of no known kind");
  FUZZ_CHECK(layout.width > 0 && layout.height > 0, "a layout without a size");
  std::set<std::string> names;
  int enter = 0, escape = 0;
  for (const platform::LayoutControl& c : layout.controls) {
    FUZZ_CHECK(c.width > 0 && c.height > 0, "a control without a size");
    FUZZ_CHECK(c.x >= 0 && c.y >= 0 && c.x + c.width <= layout.width && c.y + c.height <= layout.height,
               "a control outside its layout");
    FUZZ_CHECK(!c.name.empty() && names.insert(c.name).second, "a control name empty or twice");
    FUZZ_CHECK(c.line >= 1, "a control without its line");
    enter += c.enterKey ? 1 : 0;
    escape += c.escapeKey ? 1 : 0;
  }
  FUZZ_CHECK(enter <= 1 && escape <= 1, "two buttons answer one key");
  return 0;
}
