#pragma once
// The layout resources of forms and popups: text files "/Res/layouts/<id>.res", read when a form or
// popup is constructed. Format, one item per line ('#' starts a comment, blank lines are ignored):
//
//   popup  <x> <y> <width> <height> "<title>"          (or: form <x> <y> <width> <height>)
//   <Kind> <name> <x> <y> <width> <height> ["<text>"] [key=value ...]
//
// Kind is Button, Label, Progress or EditField; child positions are relative to the popup. Text uses
// \n for a line break, \" and \\; @VERSION@ stands for the application's version. Options: Label
// align=center; EditField limit=<characters>.

#include <string>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Ui {

struct RequiredControl {
  const char* name;
  const char* kind;  ///< "Button", "Label", "Progress" or "EditField"
};

class LayoutResource {
 public:
  /// E_SUCCESS when the resource can be read and holds every required control with its kind.
  /// Otherwise E_FILE_NOT_FOUND / E_INVALID_ARG and `error` set to one line naming the file and the
  /// problem (the line number, or the control missing).
  static Base::result Check(const Base::String& resourceId, const std::vector<RequiredControl>& required,
                            std::string& error);
  /// The error line of the last failed Construct of a form or popup; empty when none failed.
  static std::string GetLastError();
};

}}  // namespace Osp::Ui
