#pragma once
// Rounding helpers with fixed rules.

namespace Osp { namespace Base { namespace Utility {

class Math {
 public:
  /// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
  static double Round(double x);
  /// Smallest integer not below x.
  static double Ceiling(double x);
};

}}}  // namespace Osp::Base::Utility
