#pragma once
// Small value types of the application runner.

namespace Osp { namespace App {

class Application;

/// How the runner was started. 1: a normal launch; the value has no further meaning on the desktop.
enum AppAttributeType {
  APP_ATTR_NONE = 0,
  APP_ATTR_NORMAL = 1,
};

/// Creates the one application object; the runner owns it from then on.
typedef Application* (*ApplicationInstanceFactory)();

}}  // namespace Osp::App
