#pragma once
// The layout resources the main form builds (res/layouts/<id>.res), the names of the controls in
// them that the form looks up, and which popup button raises which action. A name here must match
// the layout file: FormLayouts() lists what a start-up check has to find in each.
//
// Looking up a named control directly inside one of the form's popups: a null result means a
// resource that changed underneath; callers then skip the call instead of crashing.

#include <vector>

#include "form/ActionIds.h"
#include "Osp/Ui/Controls/Popup.h"
#include "Osp/Ui/LayoutResource.h"

/// The form itself: the whole screen, no controls.
constexpr char kMainFormLayout[] = "IDF_FMAINFORM";

/// Shown while a recording is processed and while an effect is rendered.
namespace ProgressPopup {
constexpr char kLayout[] = "IDP_POPUP1";
constexpr char kBar[] = "progress";       ///< Progress, 0..100 or the render's range
constexpr char kText[] = "processlabel";  ///< Label, what is being done
}  // namespace ProgressPopup

namespace AboutPopup {
constexpr char kLayout[] = "IDP_POPUP2";
constexpr char kClose[] = "IDC_BUTTON1";  ///< Button
}  // namespace AboutPopup

/// The name to save under and where to save it.
namespace SavePopup {
constexpr char kLayout[] = "IDP_POPUP3";
constexpr char kName[] = "IDC_EDITFIELD1";  ///< EditField, the file name without ".wav"
constexpr char kToPhone[] = "IDC_BUTTON1";  ///< Button
constexpr char kToCard[] = "IDC_BUTTON2";   ///< Button, enabled only when the card's folder exists
constexpr char kClose[] = "IDC_BUTTON3";    ///< Button
}  // namespace SavePopup

/// A popup button and the action it raises on the form.
struct PopupButton {
  const char* name;
  int actionId;
};

inline constexpr PopupButton kAboutPopupButtons[] = {{AboutPopup::kClose, ActionId::kAboutClose}};
inline constexpr PopupButton kSavePopupButtons[] = {{SavePopup::kClose, ActionId::kSaveClose},
                                                    {SavePopup::kToCard, ActionId::kSaveToCard},
                                                    {SavePopup::kToPhone, ActionId::kSaveToPhone}};

/// One layout the form builds and the controls (name, kind) the form looks up in it.
struct FormLayout {
  const char* id;
  std::vector<Osp::Ui::RequiredControl> controls;
};

/// Every layout of the form, in the order the form builds them.
inline const std::vector<FormLayout>& FormLayouts() {
  static const std::vector<FormLayout> layouts = {
      {kMainFormLayout, {}},
      {ProgressPopup::kLayout, {{ProgressPopup::kBar, "Progress"}, {ProgressPopup::kText, "Label"}}},
      {AboutPopup::kLayout, {{AboutPopup::kClose, "Button"}}},
      {SavePopup::kLayout,
       {{SavePopup::kToPhone, "Button"},
        {SavePopup::kToCard, "Button"},
        {SavePopup::kClose, "Button"},
        {SavePopup::kName, "EditField"}}},
  };
  return layouts;
}

template <typename T>
T* PopupControl(Osp::Ui::Controls::Popup* popup, const char* name) {
  if (!popup) return nullptr;
  return dynamic_cast<T*>(popup->GetControl(Osp::Base::String(name), false));
}
