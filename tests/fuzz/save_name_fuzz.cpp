// The save popup's name check on any bytes a user could type or paste: an accepted name is one plain
// file name inside the sound folder, and a refused one gets a one-line reason.

#include <cstddef>
#include <cstdint>
#include <string>

#include "form/SaveFileName.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Osp::Base::String name(std::string(reinterpret_cast<const char*>(data), size));
  // As the popup hands it over: trimmed, and an empty name never reaches the check.
  name.Trim();
  if (name.IsEmpty()) return 0;

  Osp::Base::String problem;
  const bool accepted = CheckSaveFileName(name, problem);
  if (!accepted) {
    FUZZ_CHECK(!problem.IsEmpty(), "a refused name without a reason");
    FUZZ_CHECK(fuzz::IsOneLine(problem.ToUtf8()), "the reason is not one line");
    return 0;
  }
  // What reaches the folder: the name's bytes and ".wav".
  const std::string file = name.ToUtf8() + ".wav";
  FUZZ_CHECK(file.size() <= static_cast<std::size_t>(kMaxSaveFileNameBytes), "an accepted name too long for a folder");
  FUZZ_CHECK(name.ToUtf8() != "." && name.ToUtf8() != "..", "an accepted dot name");
  for (unsigned char c : file) {
    FUZZ_CHECK(c != '/' && c != '\\', "an accepted name with a folder separator");
    FUZZ_CHECK(c >= 0x20 && c != 0x7F, "an accepted name with a control byte");
  }
  // The name comes back as it went in: the file is saved under the name the user sees.
  FUZZ_CHECK(Osp::Base::String(name.ToUtf8()) == name, "an accepted name that changes through UTF-8");
  return 0;
}
