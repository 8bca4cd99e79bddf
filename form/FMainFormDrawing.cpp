// The whole screen, repainted from the form's fields on every draw: background, footer, header
// panel, the display (waveform strip, recording indicator or idle message) under its overlay, the
// recording or playing badge with the countdown, the buttons in list order, and the volume digit.
// Nothing is cached and no field is changed here.
#include "form/ButtonCostumEl.h"
#include "graphics/DrawingClass.h"
#include "form/FMainForm.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Base/Integer.h"
#include "Osp/Graphics/Canvas.h"
#include "Osp/Graphics/Color.h"
#include "Osp/Graphics/Dimension.h"
#include "Osp/Graphics/Rectangle.h"

using Osp::Base::Integer;
using Osp::Graphics::Canvas;
using Osp::Graphics::Color;
using Osp::Graphics::Dimension;
using Osp::Graphics::Rectangle;

namespace {

const Color kVolumePanelFill(255, 130, 0, 255);
const Color kVolumeCurrentLevel(255, 255, 255, 255);
const Color kVolumeHeldLevel(200, 200, 200, 255);

// Design rectangle of the countdown digits: right-aligned on screen point (200, 217).
const Rectangle kCountdownRect(220, 324, 180, 111);

}  // namespace

Osp::Base::result FMainForm::OnDraw() {
  Canvas* canvas = GetCanvasN();
  if (canvas == nullptr) return Osp::Base::E_SUCCESS;  // nothing to draw on; the old pixels stay

  const bool busy = isRecording || isPlaying;

  drawing->FDrawSpriteToCanvas(canvas, Rectangle(0, 0, 480, 800), Rectangle(0, 0, 480, 800));
  drawing->FDrawSpriteToCanvasWOResize(canvas, Rectangle(busy ? 62 : 11, 364, 127, 18),
                                       Rectangle(240, 374, 127, 18));
  drawing->FDrawSpriteToCanvasWOResize(canvas, Rectangle(38, 33, 194, 81), Rectangle(240, 0, 194, 81));

  if (waveReady) {
    canvas->Copy(Rectangle(70, 35, 161, 77), *waveCanvas, waveCanvas->GetBounds());
  } else if (isRecording) {
    // The indicator alternates between its long and short frame every second.
    const int width = (tickCount % 2 != 0) ? 97 : 67;
    drawing->FDrawSpriteToCanvas(canvas, Rectangle(230, 127, width, 42), Rectangle(722, 705, width, 42));
  } else {
    drawing->FDrawSpriteToCanvas(canvas, Rectangle(170, 127, 242, 43), Rectangle(480, 705, 242, 43));
  }
  drawing->FDrawSpriteToCanvas(canvas, Rectangle(77, 67, 386, 82), Rectangle(0, 1094, 386, 82));

  if (isRecording) {
    drawing->FDrawSpriteToCanvas(canvas, Rectangle(31, 310, 216, 140), Rectangle(871, 888, 216, 140));
    drawing->FDrawNumbersToCanvas(canvas, kCountdownRect, Integer::ToString(tickCount), 1);
  }
  if (isPlaying) {
    drawing->FDrawSpriteToCanvas(canvas, Rectangle(67, 320, 174, 120), Rectangle(871, 1024, 174, 120));
    drawing->FDrawNumbersToCanvas(canvas, kCountdownRect, Integer::ToString(tickCount), 1);
  }

  const int count = buttons->GetCount();
  for (int i = 0; i < count; ++i) {
    const ButtonCostumEl* button = static_cast<const ButtonCostumEl*>(buttons->GetAt(i));
    const Rectangle& r = button->drawRect;
    const int w = r.width;
    const int h = r.height;
    switch (button->kind) {
      case KIND_TRANSPORT: {
        int x;
        if (button->actionId == 103) {
          x = isRecording ? 294 : 0;
        } else {
          if (isRecording) break;
          x = isPlaying ? 294 : 147;
        }
        drawing->FDrawSpriteToCanvas(canvas, r, Rectangle(x, button->pressed ? 800 + h : 800, w, h));
        break;
      }
      case KIND_TOOL: {
        if (isRecording) break;
        bool shownPressed = button->pressed;
        int x = 441;
        if (button->actionId == 106) {
          x = 545;
          // The panel is drawn under the Volume button, which shows pressed exactly while it is open.
          shownPressed = volumePanelOpen;
          if (volumePanelOpen) {
            const Rectangle panel(88, 127, 72, 225);
            const Dimension arc(5, 5);
            canvas->SetLineWidth(1);
            canvas->SetForegroundColor(Color::COLOR_WHITE);
            canvas->FillRoundRectangle(kVolumePanelFill, panel, arc);
            canvas->DrawRoundRectangle(panel, arc);
          }
        }
        drawing->FDrawSpriteToCanvas(canvas, r, Rectangle(x, shownPressed ? 800 + h : 800, w, h));
        break;
      }
      case KIND_ABOUT:
        if (busy) break;
        drawing->FDrawSpriteToCanvas(canvas, r, Rectangle(441, button->pressed ? 1008 + h : 1008, w, h));
        break;
      case KIND_EFFECT: {
        if (busy) break;
        int y = 0;
        int selectedWhen = 1;
        if (button->actionId == 112) {
          y = 296;
          selectedWhen = 2;
        } else if (button->actionId == 114) {
          y = 592;
          selectedWhen = 3;
        }
        const int x = (effect == selectedWhen) ? 871 + w : 871;
        drawing->FDrawSpriteToCanvas(canvas, r, Rectangle(x, y, w, h));
        break;
      }
      case KIND_VOLUME_LEVEL: {
        if (!volumePanelOpen) break;
        const int level = button->actionId - 120;
        const Rectangle entry(r.x / 2, r.y / 2, r.width / 2, r.height / 2);
        if (level == volume) canvas->FillRectangle(kVolumeCurrentLevel, entry);
        if (button->pressed) canvas->FillRectangle(kVolumeHeldLevel, entry);
        drawing->FDrawNumbersToCanvas(canvas, Rectangle(r.x + 45, r.y + 10, 39, h - 20),
                                      Integer::ToString(level), 2);
        break;
      }
      default:
        break;
    }
  }

  if (!isRecording) {
    drawing->FDrawNumbersToCanvas(canvas, Rectangle(240, 619, 39, 45), Integer::ToString(volume), 2);
  }

  delete canvas;
  return Osp::Base::E_SUCCESS;
}
