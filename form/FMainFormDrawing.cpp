// The whole screen, repainted from the form's fields on every draw: background, footer, header
// panel, the display (waveform strip, recording indicator or idle message) under its overlay, the
// recording or playing badge with the countdown, the buttons in list order, and the volume digit.
// No state of the application is changed here: what a draw does besides painting the screen is the
// drawing's own, unseen by any command: the sprite sheet is decoded at the first draw (DrawingClass),
// and a waveform strip noted at the end of a recording is drawn into its canvas when the screen first
// shows it (WaveStrip).
#include "form/ActionIds.h"
#include "form/ButtonCostumEl.h"
#include "graphics/DesignGrid.h"
#include "graphics/DrawingClass.h"
#include "form/FMainForm.h"
#include "graphics/SpriteSheet.h"
#include "graphics/WaveStrip.h"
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

}  // namespace

Osp::Base::result FMainForm::OnDraw() {
  Canvas* canvas = GetCanvasN();
  if (canvas == nullptr) return Osp::Base::E_SUCCESS;  // nothing to draw on; the old pixels stay

  const bool busy = isRecording || isPlaying;
  // Design-unit pieces are halved on the way; pixel pieces go as they are.
  auto draw = [&](const Sprites::Piece& piece) { drawing->FDrawSpriteToCanvas(canvas, piece.screen, piece.sheet); };
  auto drawPixels = [&](const Sprites::Piece& piece) {
    drawing->FDrawSpriteToCanvasWOResize(canvas, piece.screen, piece.sheet);
  };
  auto drawButton = [&](const Rectangle& place, const Sprites::Looks& looks, bool held) {
    drawing->FDrawSpriteToCanvas(canvas, place, held ? looks.held : looks.normal);
  };

  draw(Sprites::kBackground);
  drawPixels(busy ? Sprites::kFooterLabelBusy : Sprites::kFooterLabelIdle);
  drawPixels(Sprites::kHeaderPanel);

  if (waveReady) {
    if (waveStrip->IsPending()) waveStrip->DrawPending(*waveCanvas, *drawing);
    canvas->Copy(Sprites::kWaveStrip, *waveCanvas, waveCanvas->GetBounds());
  } else if (isRecording) {
    // The indicator alternates between its long and short frame every second.
    draw((tickCount % 2 != 0) ? Sprites::kRecordingLong : Sprites::kRecordingShort);
  } else {
    draw(Sprites::kIdleMessage);
  }
  draw(Sprites::kDisplayOverlay);

  if (isRecording) {
    draw(Sprites::kRecordingBadge);
    drawing->FDrawNumbersToCanvas(canvas, Sprites::kCountdownDigits, Integer::ToString(tickCount), 1);
  }
  if (isPlaying) {
    draw(Sprites::kPlayingBadge);
    drawing->FDrawNumbersToCanvas(canvas, Sprites::kCountdownDigits, Integer::ToString(tickCount), 1);
  }

  const int count = buttons->GetCount();
  for (int i = 0; i < count; ++i) {
    const ButtonCostumEl* button = static_cast<const ButtonCostumEl*>(buttons->GetAt(i));
    const Rectangle& r = button->drawRect;
    switch (button->kind) {
      case KIND_TRANSPORT: {
        // Record and Play each turn into Stop while their own activity runs; Play is gone while
        // recording.
        const bool isRecord = button->actionId == ActionId::kRecord;
        if (!isRecord && isRecording) break;
        const bool running = isRecord ? isRecording : isPlaying;
        const Sprites::Looks& looks = running ? Sprites::kStopLooks
                                      : isRecord ? Sprites::kRecordButton.looks
                                                 : Sprites::kPlayButton.looks;
        drawButton(r, looks, button->pressed);
        break;
      }
      case KIND_TOOL: {
        if (isRecording) break;
        if (button->actionId == ActionId::kVolumePanel) {
          // The panel is drawn under the Volume button, which shows pressed exactly while it is open.
          if (volumePanelOpen) {
            const Dimension arc(5, 5);
            canvas->SetLineWidth(1);
            canvas->SetForegroundColor(Color::COLOR_WHITE);
            canvas->FillRoundRectangle(kVolumePanelFill, Sprites::kVolumePanel, arc);
            canvas->DrawRoundRectangle(Sprites::kVolumePanel, arc);
          }
          drawButton(r, Sprites::kVolumeButton.looks, volumePanelOpen);
        } else {
          drawButton(r, Sprites::kSaveButton.looks, button->pressed);
        }
        break;
      }
      case KIND_ABOUT:
        if (busy) break;
        drawButton(r, Sprites::kAboutButton.looks, button->pressed);
        break;
      case KIND_EFFECT: {
        if (busy) break;
        const Sprites::ButtonArt* art = &Sprites::kHighPitchButton;
        int selectedWhen = 1;
        if (button->actionId == ActionId::kLowPitch) {
          art = &Sprites::kLowPitchButton;
          selectedWhen = 2;
        } else if (button->actionId == ActionId::kRobotVoice) {
          art = &Sprites::kRobotVoiceButton;
          selectedWhen = 3;
        }
        drawButton(r, art->looks, effect == selectedWhen);
        break;
      }
      case KIND_VOLUME_LEVEL: {
        if (!volumePanelOpen) break;
        const int level = ActionId::LevelOf(button->actionId);
        const Rectangle entry = DesignToPixels(r);
        if (level == volume) canvas->FillRectangle(kVolumeCurrentLevel, entry);
        if (button->pressed) canvas->FillRectangle(kVolumeHeldLevel, entry);
        drawing->FDrawNumbersToCanvas(canvas, Sprites::VolumeEntryDigit(r), Integer::ToString(level), 2);
        break;
      }
      default:
        break;
    }
  }

  if (!isRecording) {
    drawing->FDrawNumbersToCanvas(canvas, Sprites::kVolumeDigit, Integer::ToString(volume), 2);
  }

  delete canvas;
  return Osp::Base::E_SUCCESS;
}
