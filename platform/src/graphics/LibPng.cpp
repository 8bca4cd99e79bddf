#include "platform/src/graphics/LibPng.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>

namespace Osp { namespace Graphics {

namespace {

void Keep(char (&slot)[200], const char* text) {
  std::snprintf(slot, sizeof slot, "%s", text != nullptr && *text != '\0' ? text : "unknown libpng error");
  // One line, whatever libpng hands over.
  for (char& c : slot) {
    if (c == '\n' || c == '\r') c = ' ';
  }
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
  if (messages != nullptr) Keep(messages->error, message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
  if (messages != nullptr && messages->warning[0] == '\0') Keep(messages->warning, message);
}

}  // namespace

png_structp CreatePngReadStruct(PngMessages* messages) {
  return png_create_read_struct(PNG_LIBPNG_VER_STRING, messages, OnError, OnWarning);
}

png_structp CreatePngWriteStruct(PngMessages* messages) {
  return png_create_write_struct(PNG_LIBPNG_VER_STRING, messages, OnError, OnWarning);
}

void FailPng(png_structp png, const char* format, ...) {
  auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(messages->composed, sizeof messages->composed, format, args);
  va_end(args);
  png_error(png, messages->composed);
}

bool RunPngStep(png_structp png, PngStep step, void* arg) {
  // Nothing here is changed between setjmp and a longjmp back to it, so nothing needs volatile.
  if (setjmp(png_jmpbuf(png))) return false;
  step(png, arg);
  return true;
}

std::string PngFailure(const PngMessages& messages) {
  std::string line = messages.error[0] != '\0' ? messages.error : "unknown libpng error";
  if (messages.warning[0] != '\0' && line != messages.warning) line += std::string(" (") + messages.warning + ")";
  return line;
}

}}  // namespace Osp::Graphics
