/*
 * Passes calls to the shared event loop, tagged with an owner so that DiscardPosts can drop them,
 * and asks it whether this is the main thread.
 */
#include "Osp/Base/Runtime/MainThread.h"

#include "platform/src/runtime/EventLoop.h"

namespace Osp { namespace Base { namespace Runtime {

void MainThread::Post(std::function<void()> call, const void* owner) {
  platform::EventLoop::Instance().Post(std::move(call), owner);
}

void MainThread::DiscardPosts(const void* owner) { platform::EventLoop::Instance().Discard(owner); }

bool MainThread::IsMainThread() { return platform::EventLoop::Instance().IsMainThread(); }

}}}  // namespace Osp::Base::Runtime
