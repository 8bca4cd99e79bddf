#pragma once
// Internal to the content database: the playing time of a WAV file.

namespace Osp { namespace Content { namespace internal {

/// Milliseconds of sound in the RIFF/WAVE file open at `fd` (`fileSize` bytes): the data chunk's size,
/// cut to the bytes the file really holds, divided by the format chunk's byte rate. 0 for anything
/// that is not such a file. Reads with pread, so the file offset does not matter.
long long WavDurationMs(int fd, long long fileSize);

}}}  // namespace Osp::Content::internal
