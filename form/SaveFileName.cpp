/*
 * Runs its checks in turn on a typed name; the first that fails sets the message and returns, and
 * a pass leaves `problem` untouched.
 */
#include "form/SaveFileName.h"

using namespace Osp::Base;

bool CheckSaveFileName(const String& name, String& problem) {
  if (name == String(".") || name == String("..")) {
    problem = "\".\" and \"..\" can't be used as a file name.";
    return false;
  }
  for (mchar ch : name.Chars()) {
    if (ch == U'/' || ch == U'\\') {
      problem = "A file name can't contain \"/\" or \"\\\".";
      return false;
    }
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F)) {
      problem = "A file name can't contain control characters.";
      return false;
    }
  }
  String fileName(name);
  fileName.Append(".wav");
  // Counts bytes, not characters: 125 two-byte letters plus ".wav" make 254 and pass, 126 make 256
  // and are refused.
  if (static_cast<int>(fileName.ToUtf8().size()) > kMaxSaveFileNameBytes) {
    problem = "The file name is too long: the folder takes at most 251 bytes before \".wav\".";
    return false;
  }
  return true;
}
