/*
 * Reads a layout resource, a text with one item per line, and builds its controls in a container.
 * BuildFromLayout leads: LoadLayout turns the id into a path and reads the file, ParseLayout
 * checks it line by line with Tokenize and fills a Layout, and BuildControls makes the controls.
 * BuildFromLayout builds nothing unless the whole file is valid and of the kind asked for. Errors
 * travel back as text, and the last one is kept in gLastError.
 */
#include "platform/src/ui/LayoutParser.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Osp/Io/Storage.h"
#include "platform/host/Host.h"

namespace platform {

namespace {

// Holds the last failure; a later successful load does not clear it.
std::string gLastError;

#ifndef ZANIFON_VERSION
#error "ZANIFON_VERSION, the application's version, comes from the build (project VERSION)"
#endif

/// A text with each "@VERSION@" replaced by the application's version, so that no resource carries a
/// version number of its own.
std::string WithVersion(std::string text) {
  static const std::string kPlaceholder = "@VERSION@";
  static const std::string kVersion = ZANIFON_VERSION;
  // The search goes on after the inserted version, so that the inserted text is not searched again
  // and the loop ends.
  for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + kVersion.size()))
    text.replace(at, kPlaceholder.size(), kVersion);
  return text;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/// Splits one line into words; a quoted word keeps its spaces and resolves \n, \" and \\.
bool Tokenize(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted,
              std::string& problem) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A # starts a comment only where a word would begin; inside a bare word, as in a#b, it is an
    // ordinary character.
    if (c == '#') break;
    if (c == '"') {
      std::string word;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // A backslash at the end of the line leaves the text unclosed, which is reported below.
          if (i >= line.size()) break;
          const char e = line[i++];
          if (e == 'n') word += '\n';
          else if (e == '"' || e == '\\') word += e;
          else {
            problem = std::string("unknown escape \\") + e + " in text";
            return false;
          }
        } else {
          word += d;
        }
      }
      if (!closed) {
        problem = "text without its closing quote";
        return false;
      }
      // The version goes in after quotes and escapes are resolved, so its own characters are taken
      // as they are. Bare words get no version.
      words.push_back(WithVersion(word));
      // Runs parallel to words, so that the parser can tell a text from an option spelled the
      // same.
      quoted.push_back(true);
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    words.push_back(line.substr(i, end - i));
    quoted.push_back(false);
    i = end;
  }
  return true;
}

// Takes whole decimal numbers from -100000 to 100000; "12px" fails because strtol stops at the p
// and not at the end. The range keeps sums such as x + width well within an int. On failure value
// is left as it was.
bool ToInt(const std::string& word, int& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno but doesn't reset it, so an older error must be cleared
  // first.
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < -100000 || v > 100000) return false;
  value = static_cast<int>(v);
  return true;
}

/// `text` as part of a one-line message: a line break or other control character it quotes from the
/// file (a "\n" escape in a text, a stray byte) is shown as an escape, so it can't end or garble the line.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not negative where char is
    // signed and taken for control characters.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

bool IsKnownKind(const std::string& kind) {
  return kind == "Button" || kind == "Label" || kind == "Progress" || kind == "EditField";
}

}  // namespace

// Fills layout from the text and stops at the first problem, naming the file and line in error.
// After a failure layout may still hold the lines read so far, so the result must be checked
// before it is used.
bool ParseLayout(const std::string& text, const std::string& fileName, Layout& layout, std::string& error) {
  layout = Layout();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool haveHeader = false;
  auto fail = [&](const std::string& problem) {
    error = fileName + ":" + std::to_string(lineNo) + ": " + OneLine(problem);
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> words;
    std::vector<bool> quoted;
    std::string problem;
    if (!Tokenize(line, words, quoted, problem)) return fail(problem);
    if (words.empty()) continue;
    const std::string& kind = words[0];
    if (kind == "form" || kind == "popup") {
      if (haveHeader) return fail("a second '" + kind + "' line (one per file)");
      if (words.size() < 5) return fail("'" + kind + "' needs x y width height");
      layout.kind = kind;
      if (!ToInt(words[1], layout.x) || !ToInt(words[2], layout.y) || !ToInt(words[3], layout.width) ||
          !ToInt(words[4], layout.height))
        return fail("'" + kind + "' position and size must be whole numbers");
      if (layout.width <= 0 || layout.height <= 0) return fail("'" + kind + "' size must be positive");
      // At most six words: the kind, four numbers and an optional title.
      if (words.size() > 6) return fail("unexpected '" + words[6] + "' after the title");
      if (words.size() == 6) {
        if (!quoted[5]) return fail("the title must be in double quotes");
        layout.title = words[5];
      }
      haveHeader = true;
      continue;
    }
    if (!IsKnownKind(kind)) return fail("unknown control kind '" + kind + "'");
    // The header must come first, because the fit check below needs the layout's size.
    if (!haveHeader) return fail("controls must follow the 'form' or 'popup' line");
    if (words.size() < 6) return fail(kind + " needs a name, x, y, width and height");
    LayoutControl c;
    c.kind = kind;
    c.name = words[1];
    c.line = lineNo;
    // A quoted "" passes the character test; controls are found by their names, so each needs one.
    if (c.name.empty()) return fail(kind + " needs a name of letters, digits and _");
    for (char ch : c.name)
      if (!IsNameChar(ch)) return fail("control name '" + c.name + "' may hold only letters, digits and _");
    if (!ToInt(words[2], c.x) || !ToInt(words[3], c.y) || !ToInt(words[4], c.width) || !ToInt(words[5], c.height))
      return fail("position and size of '" + c.name + "' must be whole numbers");
    if (c.width <= 0 || c.height <= 0) return fail("size of '" + c.name + "' must be positive");
    // Touching the edge is allowed: in a layout 240 wide, a control at x 200 fits with a width of
    // 40 but not 41.
    if (c.x < 0 || c.y < 0 || c.x + c.width > layout.width || c.y + c.height > layout.height)
      return fail("'" + c.name + "' does not fit inside the " + layout.kind);
    for (const LayoutControl& other : layout.controls)
      if (other.name == c.name) return fail("control '" + c.name + "' is named twice");
    // Words 0 to 5 are used up; an optional quoted text comes next, then the options in any order.
    std::size_t next = 6;
    if (next < words.size() && quoted[next]) {
      c.text = words[next];
      ++next;
    }
    for (; next < words.size(); ++next) {
      const std::string& opt = words[next];
      if (quoted[next]) return fail("unexpected text after the text of '" + c.name + "'");
      if (opt == "align=center" && kind == "Label") {
        c.centered = true;
      } else if ((opt == "enter" || opt == "escape") && kind == "Button") {
        // The control itself is not in the list yet, so it is compared with earlier ones only. One
        // button may answer both keys.
        for (const LayoutControl& other : layout.controls)
          if ((opt == "enter" ? other.enterKey : other.escapeKey))
            return fail("two buttons answer the " + opt + " key");
        (opt == "enter" ? c.enterKey : c.escapeKey) = true;
      } else if (opt.compare(0, 6, "limit=") == 0 && kind == "EditField") {
        // Skips the six characters of "limit=", so "limit=12" gives 12; "limit=" alone fails on
        // the empty word.
        if (!ToInt(opt.substr(6), c.limit) || c.limit < 1) return fail("limit of '" + c.name + "' must be 1 or more");
      } else {
        return fail("unknown option '" + opt + "' for " + kind);
      }
    }
    layout.controls.push_back(c);
  }
  if (!haveHeader) {
    error = fileName + ": empty layout (no 'form' or 'popup' line)";
    return false;
  }
  return true;
}

Osp::Base::result LoadLayout(const Osp::Base::String& resourceId, Layout& layout, std::string& error) {
  const std::string id = resourceId.ToUtf8();
  bool valid = !id.empty();
  // With no slash or dot allowed, the id can't lead to another folder.
  for (char c : id) valid = valid && IsNameChar(c);
  if (!valid) {
    error = "layout resource id '" + id + "' may hold only letters, digits and _";
    return Osp::Base::E_INVALID_ARG;
  }
  std::string path;
  const std::string systemPath = "/Res/layouts/" + id + ".res";
  if (Osp::Io::Storage::ToHostPath(Osp::Base::String(systemPath), path) != Osp::Base::E_SUCCESS) {
    error = systemPath + ": outside the resource folder";
    return Osp::Base::E_FILE_NOT_FOUND;
  }
  // Read as raw bytes; Tokenize skips a carriage return like a blank, so both kinds of line end
  // work.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot read the layout resource " + id;
    return Osp::Base::E_FILE_NOT_FOUND;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  if (!ParseLayout(contents.str(), path, layout, error)) return Osp::Base::E_INVALID_ARG;
  layout.file = path;
  return Osp::Base::E_SUCCESS;
}

void SetLastLayoutError(const std::string& error) { gLastError = error; }

std::string GetLastLayoutError() { return gLastError; }

}  // namespace platform


#include "Osp/Ui/Container.h"
#include "Osp/Ui/Controls/Button.h"
#include "Osp/Ui/Controls/EditField.h"
#include "Osp/Ui/Controls/Label.h"
#include "Osp/Ui/Controls/Progress.h"

namespace platform {

// Makes the controls in file order, which is also the order Container paints them in: later ones
// lie on top and are tried first for a touch. From AddControl on the container owns them and
// deletes them.
void BuildControls(Osp::Ui::Container& container, const Layout& layout) {
  using namespace Osp::Ui::Controls;
  for (const LayoutControl& c : layout.controls) {
    Osp::Ui::Control* control = nullptr;
    const Osp::Base::String text(c.text);
    if (c.kind == "Button") {
      Button* b = new Button();
      b->SetText(text);
      // The container keeps this pointer until RemoveControl takes the button away or another
      // button is set.
      if (c.enterKey) container.SetKeyButton(Osp::Ui::KEY_ENTER, b);
      if (c.escapeKey) container.SetKeyButton(Osp::Ui::KEY_ESC, b);
      control = b;
    } else if (c.kind == "Label") {
      Label* l = new Label();
      l->SetText(text);
      l->SetCentered(c.centered);
      control = l;
    } else if (c.kind == "Progress") {
      control = new Progress();
    } else {
      // IsKnownKind lets only four kinds through, so what is left here is an EditField.
      EditField* e = new EditField();
      // Set before the text, so that SetText cuts the text to this limit.
      if (c.limit > 0) e->SetLimitLength(c.limit);
      e->SetText(text);
      control = e;
    }
    control->SetName(Osp::Base::String(c.name));
    control->SetBounds(c.x, c.y, c.width, c.height);
    container.AddControl(*control);
  }
}

Osp::Base::result BuildFromLayout(Osp::Ui::Container& container, const Osp::Base::String& resourceId,
                                  const std::string& kind, Layout& layout) {
  std::string error;
  Osp::Base::result r = LoadLayout(resourceId, layout, error);
  // Stops a popup's resource from filling a form, or the reverse, before any control is made.
  if (r == Osp::Base::E_SUCCESS && layout.kind != kind) {
    error = layout.file + ": is a " + layout.kind + " layout, not a " + kind;
    r = Osp::Base::E_INVALID_ARG;
  }
  if (r != Osp::Base::E_SUCCESS) {
    SetLastLayoutError(error);
    return r;
  }
  BuildControls(container, layout);
  return Osp::Base::E_SUCCESS;
}

}  // namespace platform
