#pragma once
// Values of the audio devices. Only 16-bit signed little-endian mono PCM at 22050 Hz is supported.

namespace Osp { namespace Media {

enum AudioInputDevice {
  AUDIO_INPUT_DEVICE_MIC = 0,
};

enum AudioSampleType {
  AUDIO_TYPE_NONE = 0,
  AUDIO_TYPE_PCM_U8 = 1,
  AUDIO_TYPE_PCM_S8 = 2,
  AUDIO_TYPE_PCM_U16_LE = 3,
  AUDIO_TYPE_PCM_U16_BE = 4,
  AUDIO_TYPE_PCM_S16_LE = 5,
  AUDIO_TYPE_PCM_S16_BE = 6,
};

enum AudioChannelType {
  AUDIO_CHANNEL_TYPE_NONE = 0,
  AUDIO_CHANNEL_TYPE_MONO = 1,
  AUDIO_CHANNEL_TYPE_STEREO = 2,
};

enum AudioInState {
  AUDIOIN_STATE_INITIALIZED = 0,  ///< constructed, not prepared
  AUDIOIN_STATE_PREPARED = 1,
  AUDIOIN_STATE_RECORDING = 2,
  AUDIOIN_STATE_STOPPED = 3,
  AUDIOIN_STATE_UNPREPARED = 4,
  AUDIOIN_STATE_ERROR = 5,        ///< never constructed
};

enum AudioOutState {
  AUDIOOUT_STATE_INITIALIZED = 0,
  AUDIOOUT_STATE_PREPARED = 1,
  AUDIOOUT_STATE_PLAYING = 2,
  AUDIOOUT_STATE_STOPPED = 3,
  AUDIOOUT_STATE_UNPREPARED = 4,
  AUDIOOUT_STATE_ERROR = 5,
};

}}  // namespace Osp::Media
