/*
 * Coarse battery charge steps, fullest first.
 */
#pragma once

namespace Osp { namespace System {

// A larger value means less charge: BATTERY_LOW is 2, BATTERY_EMPTY 4.
enum BatteryLevel {
  BATTERY_FULL = 0,
  BATTERY_HIGH,
  BATTERY_LOW,
  BATTERY_CRITICAL,
  BATTERY_EMPTY,
};

}}  // namespace Osp::System
