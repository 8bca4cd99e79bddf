#pragma once
// Keys as the framework numbers them. The phone has two side keys; the desktop adds the editing keys
// that edit fields and message boxes use.

namespace Osp { namespace Ui {

enum KeyCode {
  KEY_INVALID = 0,
  KEY_SIDE_UP = 1,    ///< Up, '+', volume-up on the desktop
  KEY_SIDE_DOWN = 2,  ///< Down, '-', volume-down on the desktop
  KEY_ENTER = 10,
  KEY_ESC = 11,
  KEY_BACKSPACE = 12,
  KEY_LEFT = 13,
  KEY_RIGHT = 14,
  KEY_DELETE = 15,
  KEY_HOME = 16,
  KEY_END = 17,
};

}}  // namespace Osp::Ui
