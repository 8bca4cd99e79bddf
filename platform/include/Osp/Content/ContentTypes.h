#pragma once
// Values shared by the content database's classes.

#include <cstdint>

namespace Osp { namespace Content {

/// The row of a registered file in the content database: positive once registered; 0 means none.
typedef std::int64_t ContentId;
constexpr ContentId INVALID_CONTENT_ID = 0;

}}  // namespace Osp::Content
