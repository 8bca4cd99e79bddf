#pragma once
// Reading the layout resources described in Osp/Ui/LayoutResource.h into plain records. Main thread.

#include <string>
#include <vector>

#include "Osp/Base/BaseTypes.h"
#include "Osp/Base/String.h"

namespace Osp { namespace Ui { class Container; } }

namespace platform {

struct LayoutControl {
  std::string kind;  ///< Button, Label, Progress, EditField
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;  ///< UTF-8, escapes resolved
  bool centered = false;
  int limit = 0;     ///< EditField length limit; 0 means the default
  bool enterKey = false;   ///< Button answered by Enter
  bool escapeKey = false;  ///< Button answered by Escape
  int line = 0;
};

struct Layout {
  std::string kind;  ///< form or popup
  int x = 0, y = 0, width = 0, height = 0;
  std::string title;
  std::vector<LayoutControl> controls;
  std::string file;  ///< the host path it was read from
};

/// Parses `text` (the contents of `fileName`). False with `error` = "<fileName>:<line>: <problem>".
bool ParseLayout(const std::string& text, const std::string& fileName, Layout& layout, std::string& error);

/// Reads "/Res/layouts/<resourceId>.res". E_FILE_NOT_FOUND (unreadable) or E_INVALID_ARG (bad id or
/// contents) with `error` set to one line naming the file.
Osp::Base::result LoadLayout(const Osp::Base::String& resourceId, Layout& layout, std::string& error);

/// Creates the layout's controls in `container`, in file order.
void BuildControls(Osp::Ui::Container& container, const Layout& layout);

/// The construction of a form or popup from its resource: LoadLayout, the layout must be of `kind`
/// ("form" or "popup"), then BuildControls into `container`. On failure nothing is created, the error
/// line is remembered (SetLastLayoutError) and E_FILE_NOT_FOUND or E_INVALID_ARG returned.
Osp::Base::result BuildFromLayout(Osp::Ui::Container& container, const Osp::Base::String& resourceId,
                                  const std::string& kind, Layout& layout);

/// Remembers the error of the last failed construction (LayoutResource::GetLastError).
void SetLastLayoutError(const std::string& error);
std::string GetLastLayoutError();

}  // namespace platform
