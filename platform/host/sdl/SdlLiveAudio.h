#pragma once
// The SDL side of `zanifon live`: SDL's audio alone (no window), its devices listed and opened by name
// as signed 16-bit mono at the rate asked, each with the program's callback (SdlHostModule.h). The
// module hands the table out as zanifon_sdl_live_audio.

#include "platform/host/sdl/SdlHostModule.h"

namespace host {

/// The live-audio functions (static table).
const ZanifonSdlLiveAudio* SdlLiveAudioTable();

}  // namespace host
