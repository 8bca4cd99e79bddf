#pragma once
// `zanifon live`: the microphone through the app's input chain and an effect to the loudspeaker, as
// it is spoken (LiveChain.h, LivePipeline.h). The devices come from the SDL module, loaded only here.

/// argv[0] is "live"; the rest are its options. The exit status: 0 when the run ended by Ctrl+C,
/// SIGTERM or the end of a fed input (or for --help and --list-devices), 1 on a usage error, a
/// missing device, a device that went away, or a save file that could not be written.
int RunLive(int argc, char** argv);
