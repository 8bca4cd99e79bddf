#pragma once
// Keys as the framework numbers them (the values of host::HostKey). The phone has two side keys; the
// desktop adds the editing keys that edit fields and message boxes use, Tab and Shift+Tab for the
// focus in popups, and the keys of its shortcuts. Space, digits and letters arrive as keys only while
// no edit field has the focus (they are text then); Ctrl+A and Ctrl+S arrive either way.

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
  KEY_TAB = 18,
  KEY_BACKTAB = 19,  ///< Shift+Tab
  KEY_F1 = 20,
  KEY_CTRL_A = 21,
  KEY_CTRL_S = 22,
  KEY_SPACE = 32,
  KEY_0 = 48, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
  KEY_A = 65, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
  KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
};

}}  // namespace Osp::Ui
