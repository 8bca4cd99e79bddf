#include "form/ButtonCostumEl.h"

ButtonCostumEl::ButtonCostumEl(Osp::Graphics::Rectangle rect, int actionId, int kind,
                               Osp::Base::String caption) {
  SetStartValues(rect, actionId, kind, caption);
}

ButtonCostumEl::~ButtonCostumEl() = default;

void ButtonCostumEl::SetStartValues(Osp::Graphics::Rectangle rect, int actionId, int kind,
                                    Osp::Base::String caption) {
  this->actionId = actionId;
  drawRect = rect;
  touchRect = Osp::Graphics::Rectangle(rect.x / 2, rect.y / 2, rect.width / 2, rect.height / 2);
  pressed = false;
  this->kind = kind;
  this->caption = caption;
}
