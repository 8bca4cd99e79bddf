/*
 * Checks that a layout resource loads and holds the controls a caller relies on, each by name and
 * kind. The first problem ends the check and is worded in `error`, with the file's line when a
 * control has the wrong kind. Nothing is created.
 */
#include "Osp/Ui/LayoutResource.h"

#include "platform/src/ui/LayoutParser.h"

namespace Osp { namespace Ui {

Base::result LayoutResource::Check(const Base::String& resourceId, const std::vector<RequiredControl>& required,
                                   std::string& error) {
  platform::Layout layout;
  const Base::result r = platform::LoadLayout(resourceId, layout, error);
  if (r != Base::E_SUCCESS) return r;
  for (const RequiredControl& need : required) {
    const platform::LayoutControl* found = nullptr;
    // The search runs to the end, so of two controls with the same name the later one is judged.
    for (const platform::LayoutControl& c : layout.controls)
      if (c.name == need.name) found = &c;
    if (!found) {
      error = layout.file + ": no control '" + need.name + "' (" + need.kind + ") in " + resourceId.ToUtf8();
      return Base::E_INVALID_ARG;
    }
    if (found->kind != need.kind) {
      error = layout.file + ":" + std::to_string(found->line) + ": control '" + need.name + "' is a " +
              found->kind + ", it must be a " + need.kind;
      return Base::E_INVALID_ARG;
    }
  }
  // Success leaves no text of an earlier failure behind.
  error.clear();
  return Base::E_SUCCESS;
}

std::string LayoutResource::GetLastError() { return platform::GetLastLayoutError(); }

}}  // namespace Osp::Ui
