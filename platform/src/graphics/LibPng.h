#pragma once
// The error plumbing the PNG reader and writer share. libpng reports an error through a callback that
// must not return; ours records the message and leaves by longjmp to the step that RunPngStep armed.
// Nothing is ever printed: errors and warnings end up as one line in the caller's result. libpng is
// loaded when first needed (PngLibrary.h): everything below is for use only once PngLibrary::Get has
// succeeded.

#include <png.h>

#include <string>

namespace Osp { namespace Graphics {

/// Where libpng's callbacks write: plain character arrays, since they are filled on the way out of
/// a longjmp. Each holds one line, cut to fit.
struct PngMessages {
  char error[200] = {};
  char warning[200] = {};
  /// Room for a message a step composes before it calls png_error.
  char composed[200] = {};
};

/// A read or write struct whose errors and warnings go into `messages` (which must outlive it);
/// null when libpng cannot allocate one.
png_structp CreatePngReadStruct(PngMessages* messages);
png_structp CreatePngWriteStruct(PngMessages* messages);

/// Formats a message into `messages->composed` and raises it as a libpng error (never returns).
[[noreturn]] void FailPng(png_structp png, const char* format, ...) __attribute__((format(printf, 2, 3)));

using PngStep = void (*)(png_structp png, void* arg);

/// Runs `step(png, arg)` with libpng's error exit armed: true when it finished, false when libpng
/// (or the step, through png_error or FailPng) reported an error. `step` and whatever it calls that
/// can reach png_error may hold only trivially destructible locals: an error leaves them by longjmp,
/// which runs no destructors.
bool RunPngStep(png_structp png, PngStep step, void* arg);

/// The error as one line, with the first warning after it when libpng gave one ("error (warning)").
std::string PngFailure(const PngMessages& messages);

}}  // namespace Osp::Graphics
