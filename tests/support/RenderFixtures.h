#pragma once
// A listener that records the events of a whole-sound render, for the render tests and benchmarks.

#include <vector>

#include "effects/render/EffectRenders.h"
#include "Osp/Base/BufferBase.h"

namespace effects_test {

struct RenderEvent {
  int event, value, maximum;
  bool operator==(const RenderEvent& o) const {
    return event == o.event && value == o.value && maximum == o.maximum;
  }
};

/// Records every event and, when `watched` is set, that buffer's position at the time of the event.
class RecordingListener : public IRenderListener {
 public:
  void OnRenderEvent(int event, int value, int maximum) override {
    events.push_back({event, value, maximum});
    if (watched) positions.push_back(watched->GetPosition());
  }
  std::vector<RenderEvent> events;
  const Osp::Base::BufferBase* watched = nullptr;
  std::vector<int> positions;
};

}  // namespace effects_test
