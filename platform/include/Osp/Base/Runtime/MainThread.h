#pragma once
// Carrying calls to the main (event) thread: a post from any thread runs later on the main thread, in
// the order posted, one at a time between other events. The poster does not wait.

#include <functional>

#include "Osp/Base/BaseTypes.h"

namespace Osp { namespace Base { namespace Runtime {

class MainThread {
 public:
  /// Any thread. `owner` tags the post so that DiscardPosts can drop it before it runs (e.g. when the
  /// object it refers to is deleted). Posts still pending when the application ends are dropped.
  static void Post(std::function<void()> call, const void* owner = nullptr);
  /// Main thread. Drops every post tagged with `owner` that has not yet run.
  static void DiscardPosts(const void* owner);
  /// True on the thread that runs the event loop (or that will, before any loop has run).
  static bool IsMainThread();
};

}}}  // namespace Osp::Base::Runtime
