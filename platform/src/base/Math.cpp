/*
 * Round takes halves away from zero (-2.5 gives -3); Ceiling goes towards positive infinity.
 */
#include "Osp/Base/Utility/Math.h"

#include <cmath>

namespace Osp { namespace Base { namespace Utility {

double Math::Round(double x) { return std::round(x); }

double Math::Ceiling(double x) { return std::ceil(x); }

}}}  // namespace Osp::Base::Utility
