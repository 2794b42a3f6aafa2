#include "ui/framework/interface_thread.h"

#include <memory>
#include <mutex>
#include <thread>

#include "ui/framework/message_queue.h"

namespace zentrel::ui {
namespace {

std::mutex bindingMutex;
std::thread::id interfaceThread;
std::shared_ptr<MessageQueue> interfaceQueue;

}  // namespace

void BindInterfaceThread() {
  std::lock_guard lock(bindingMutex);
  interfaceThread = std::this_thread::get_id();
  interfaceQueue = ThisThreadQueueShared();
}

bool OnInterfaceThread() {
  std::lock_guard lock(bindingMutex);
  return !interfaceQueue || interfaceThread == std::this_thread::get_id();
}

void RunOnInterfaceThread(const std::function<void()>& call) {
  std::shared_ptr<MessageQueue> queue;
  {
    std::lock_guard lock(bindingMutex);
    if (interfaceThread != std::this_thread::get_id()) queue = interfaceQueue;
  }
  if (!queue) {
    call();
    return;
  }
  // The queue wakes its own idle wait; the host's wait (Qt's event loop) needs its own.
  queue->Send(call, [] { CurrentHost().Wake(); });
}

}  // namespace zentrel::ui
