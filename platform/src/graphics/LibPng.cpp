/*
 * Collects libpng's errors and warnings in a PngMessages the caller owns. The create functions
 * hand that buffer to libpng as its error pointer, which is how OnError, OnWarning and FailPng
 * find it again. An error raised inside a step makes RunPngStep return false, after which
 * PngFailure turns the buffer into text.
 */
#include "platform/src/graphics/LibPng.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/src/graphics/PngLibrary.h"

namespace Osp { namespace Graphics {

namespace {

void Keep(char (&slot)[200], const char* text) {
  std::snprintf(slot, sizeof slot, "%s", text != nullptr && *text != '\0' ? text : "unknown libpng error");
  // One line, whatever libpng hands over.
  for (char& c : slot) {
    if (c == '\n' || c == '\r') c = ' ';
  }
}

// Copies the text before jumping, since it may sit in a stack frame that the jump discards.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  const PngLibrary& lib = PngLibrary::Loaded();
  auto* messages = static_cast<PngMessages*>(lib.png_get_error_ptr(png));
  if (messages != nullptr) Keep(messages->error, message);
  lib.png_longjmp(png, 1);
  std::abort();  // not reached: png_longjmp does not return (a table entry carries no [[noreturn]])
}

void OnWarning(png_structp png, png_const_charp message) {
  auto* messages = static_cast<PngMessages*>(PngLibrary::Loaded().png_get_error_ptr(png));
  // An empty slot means no warning has come yet, so later ones don't replace the first.
  if (messages != nullptr && messages->warning[0] == '\0') Keep(messages->warning, message);
}

}  // namespace

png_structp CreatePngReadStruct(PngMessages* messages) {
  return PngLibrary::Loaded().png_create_read_struct(PNG_LIBPNG_VER_STRING, messages, OnError, OnWarning);
}

png_structp CreatePngWriteStruct(PngMessages* messages) {
  return PngLibrary::Loaded().png_create_write_struct(PNG_LIBPNG_VER_STRING, messages, OnError, OnWarning);
}

void FailPng(png_structp png, const char* format, ...) {
  const PngLibrary& lib = PngLibrary::Loaded();
  auto* messages = static_cast<PngMessages*>(lib.png_get_error_ptr(png));
  std::va_list args;
  va_start(args, format);
  // Formatted apart from `error` because OnError copies this text into `error`, and snprintf's
  // source and destination must not overlap.
  std::vsnprintf(messages->composed, sizeof messages->composed, format, args);
  va_end(args);
  lib.png_error(png, messages->composed);
  std::abort();  // not reached: png_error leaves through OnError
}

// setjmp has to run in this frame, which stays live while `step` runs; jumping into a returned
// function is undefined.
bool RunPngStep(png_structp png, PngStep step, void* arg) {
  // Nothing here is changed between setjmp and a longjmp back to it, so nothing needs volatile.
  if (setjmp(PngLibrary::Loaded().JumpBuffer(png))) return false;
  step(png, arg);
  return true;
}

std::string PngFailure(const PngMessages& messages) {
  std::string line = messages.error[0] != '\0' ? messages.error : "unknown libpng error";
  // A warning equal to the error is dropped: "bad CRC" twice gives "bad CRC", not "bad CRC (bad
  // CRC)".
  if (messages.warning[0] != '\0' && line != messages.warning) line += std::string(" (") + messages.warning + ")";
  return line;
}

}}  // namespace Osp::Graphics
