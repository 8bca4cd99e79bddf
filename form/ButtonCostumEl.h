#pragma once
// One of the thirteen on-screen buttons the form draws itself: where its artwork goes, what reacts
// to touch, the action it raises when released, its family and whether a finger is down on it. The
// form's list `buttons` owns them; only touch handling changes `pressed` after creation.

#include "Osp/Base/Object.h"
#include "Osp/Base/String.h"
#include "Osp/Graphics/Rectangle.h"

// The families; places and artwork of each button are in SpriteSheet.h.
/// "Start recording" and "Play sound".
constexpr int KIND_TRANSPORT = 1;
/// "Save sound" and "Volume".
constexpr int KIND_TOOL = 2;
/// "About".
constexpr int KIND_ABOUT = 3;
/// "High pitch", "Low pitch", "Robot voice".
constexpr int KIND_EFFECT = 4;
/// The five entries of the volume panel, no artwork of their own.
constexpr int KIND_VOLUME_LEVEL = 5;

class ButtonCostumEl : public Osp::Base::Object {
 public:
  /// `rect` in design coordinates (the 480 x 800 grid); `actionId` one of ActionIds.h; `kind` one of
  /// the KIND_* values.
  ButtonCostumEl(Osp::Graphics::Rectangle rect, int actionId, int kind, Osp::Base::String caption);
  ~ButtonCostumEl() override;

  /// Every field anew: `drawRect` = rect, `touchRect` = DesignToPixels(rect), not pressed.
  void SetStartValues(Osp::Graphics::Rectangle rect, int actionId, int kind, Osp::Base::String caption);

  /// Where the artwork is drawn, design coordinates; its size is also the artwork's size in design
  /// units.
  Osp::Graphics::Rectangle drawRect;
  /// The area that reacts to touch, screen pixels.
  Osp::Graphics::Rectangle touchRect;
  int actionId;
  bool pressed;
  int kind;
  /// The button's name; not drawn.
  Osp::Base::String caption;
};
