#pragma once
// `zanifon render`: a sound file in, the WAV file the app would save out. It is a headless run of the
// application itself from a fresh start: the record command, IN fed to the microphone in capture
// blocks, the record command again, the effect's command, the save command; OUT receives the bytes of
// the working file that the save command wrote. Nothing of the system is done here a second time.
//
// The run's storage places lie in a private temporary folder, removed afterwards, so a render never
// touches the user's folders and two renders can run at once; with a root folder given, they lie below
// it instead and stay (its Home/sound.wav is the working file the save command wrote). OUT is written whole or not at all
// (a temporary file beside it, renamed at the end); IN is read completely before OUT is replaced.
// A FIFO, a character device or standard output is written straight through once the sound is ready
// (app/render/AtomicOutput.h). OUT's extension, or --format, chooses its format (app/render/OutputFormat.h).
//
// Many inputs go into one folder, each exactly as its own call would render it: worker processes, one
// per usable processor (at most 8), each render a file at a time in a fresh application; each input's
// lines are reported in the order of the inputs, and one input's failure does not stop the others.
//
// SIGINT, SIGTERM and SIGHUP end a run at once with "zanifon: interrupted" and status 1, leaving
// nothing behind (app/render/Interruption.h).

#include <string>
#include <vector>

enum class RenderEffect { None, High, Low, Robot };

/// "none", "high", "low", "robot"; false for anything else.
bool ParseRenderEffect(const std::string& name, RenderEffect& effect);

/// Whether --format takes this name: "wav", "flac", "ogg", "opus", "mp3" (whether this libsndfile
/// writes it is known only when a render starts).
bool IsRenderFormatName(const std::string& name);

struct RenderRequest {
  RenderEffect effect = RenderEffect::None;
  /// One input and its OUT ("-": standard input, standard output).
  std::string inPath;
  std::string outPath;
  /// Many inputs (when outDir is set): each IN goes to outDir/<IN's name without its extension>.<the
  /// format's extension>.
  std::vector<std::string> inPaths;
  std::string outDir;
  /// --format; empty: OUT's extension decides (WAV for many inputs).
  std::string formatName;
  /// Progress lines on stderr (the caller sets it when stderr is a terminal).
  bool showProgress = false;
  /// --root and --card, as absolute paths; empty: a private temporary root, no card.
  std::string rootDir;
  std::string cardDir;
};

/// Runs the render. Every problem is one line on stderr naming the file and what is wrong; the result
/// is the exit status: 0, or 1 with no OUT left behind (an existing OUT stays as it was).
int RunRender(const RenderRequest& request);
