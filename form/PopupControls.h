#pragma once
// Looking up a named control directly inside one of the form's popups. The layouts are checked at
// start-up, so a null result means a resource that changed underneath; callers then skip the call
// instead of crashing.

#include "Osp/Ui/Controls/Popup.h"

template <typename T>
T* PopupControl(Osp::Ui::Controls::Popup* popup, const char* name) {
  if (!popup) return nullptr;
  return dynamic_cast<T*>(popup->GetControl(Osp::Base::String(name), false));
}
