/*
 * Fills a button's fields, with the constructor going through SetStartValues, so a new and a reset
 * button start alike; the touch area is computed there once from the design rectangle.
 */
#include "form/ButtonCostumEl.h"

#include "graphics/DesignGrid.h"

ButtonCostumEl::ButtonCostumEl(Osp::Graphics::Rectangle rect, int actionId, int kind,
                               Osp::Base::String caption) {
  SetStartValues(rect, actionId, kind, caption);
}

ButtonCostumEl::~ButtonCostumEl() = default;

void ButtonCostumEl::SetStartValues(Osp::Graphics::Rectangle rect, int actionId, int kind,
                                    Osp::Base::String caption) {
  this->actionId = actionId;
  drawRect = rect;
  touchRect = DesignToPixels(rect);
  pressed = false;
  this->kind = kind;
  this->caption = caption;
}
