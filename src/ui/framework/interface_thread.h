// The interface thread: the thread that installed the host. A host shows windows on
// that thread alone (Qt's widgets live on one thread), so a host call made on another
// thread (a box the flash worker asks for) is sent there, as the system sends a
// message across threads: the calling thread waits until the interface thread has run
// the call, which it does whenever it looks at its queue (PeekMessage, its idle wait).
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "ui/framework/host.h"

namespace zentrel::ui {

// SetHost binds the thread that calls it.
void BindInterfaceThread();
// True on the interface thread, and while none is bound.
bool OnInterfaceThread();
// Runs `call` on the interface thread and returns when it has run there.
void RunOnInterfaceThread(const std::function<void()>& call);

// The framework's way to the host: every call but Wake and the waits goes through it.
template <typename Call>
auto WithHost(Call&& call) -> decltype(call(CurrentHost())) {
  using Result = decltype(call(CurrentHost()));
  if (OnInterfaceThread()) return call(CurrentHost());
  if constexpr (std::is_void_v<Result>) {
    RunOnInterfaceThread([&] { call(CurrentHost()); });
  } else {
    std::optional<Result> result;
    RunOnInterfaceThread([&] { result.emplace(call(CurrentHost())); });
    return std::move(*result);
  }
}

}  // namespace zentrel::ui
