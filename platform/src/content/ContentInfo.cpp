/*
 * Checks that a content path names an existing regular file, then holds it with the author,
 * description and keyword that ContentManager writes to its database. ConstructPath has to succeed
 * first, since the setters return E_INVALID_STATE until then. A failed attempt changes no field
 * and may be retried; after a success, another call is refused.
 */
#include "Osp/Content/ContentInfo.h"

#include <sys/stat.h>

#include <cerrno>

#include "Osp/Content/AudioContentInfo.h"
#include "platform/src/io/HostPath.h"

namespace Osp { namespace Content {

using Base::result;

result ContentInfo::ConstructPath(const Base::String& contentPath) {
  if (constructed_) return Base::E_INVALID_STATE;
  Io::internal::HostPath resolved;
  result r = Io::internal::Resolve(contentPath, resolved);
  if (r != Base::E_SUCCESS) return r;
  struct stat st;
  if (stat(resolved.full.c_str(), &st) != 0) return Io::internal::ResultFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return Base::E_INVALID_ARG;
  // Keeps the caller's path rather than the resolved host path. Both fields are set only after
  // every check has passed.
  path_ = contentPath;
  constructed_ = true;
  return Base::E_SUCCESS;
}

result ContentInfo::SetAuthor(const Base::String& author) {
  if (!constructed_) return Base::E_INVALID_STATE;
  author_ = author;
  return Base::E_SUCCESS;
}

result ContentInfo::SetDescription(const Base::String& description) {
  if (!constructed_) return Base::E_INVALID_STATE;
  description_ = description;
  return Base::E_SUCCESS;
}

result ContentInfo::SetKeyword(const Base::String& keyword) {
  if (!constructed_) return Base::E_INVALID_STATE;
  keyword_ = keyword;
  return Base::E_SUCCESS;
}

result AudioContentInfo::Construct(const Base::String& contentPath, const Base::String& thumbnailPath, bool) {
  if (!thumbnailPath.IsEmpty()) return Base::E_INVALID_ARG;
  return ConstructPath(contentPath);
}

}}  // namespace Osp::Content
