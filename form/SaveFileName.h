#pragma once
// The rule for the name a user types in the save popup: one plain file name inside the sound folder,
// so that no name can reach another folder or make a file the folder can't hold.

#include "Osp/Base/String.h"

/// The longest file name a folder takes, in UTF-8 bytes, ".wav" included.
constexpr int kMaxSaveFileNameBytes = 255;

/// True when `name` (already trimmed, not empty) followed by ".wav" is a plain file name: no "/" or
/// "\", no NUL or other control character, not "." or "..", at most kMaxSaveFileNameBytes bytes.
/// Otherwise false with `problem` set to one sentence for the user saying what is wrong.
bool CheckSaveFileName(const Osp::Base::String& name, Osp::Base::String& problem);
