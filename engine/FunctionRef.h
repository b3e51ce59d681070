// A reference to a callable for a function that calls it before it returns and
// keeps no copy (a retry loop around one change, say). Lighter than
// std::function: nothing is copied or allocated, and no manager is generated
// for each lambda. The callable must outlive the call that receives it, as a
// lambda written in the argument list does.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
  public:
    // Any callable whose result converts to R; implicit, as std::function's
    // constructor is, so that a lambda is passed as it is.
    template <class F,
              class = std::enable_if_t<std::is_invocable_r_v<R, F&, Args...> &&
                                       !std::is_same_v<std::remove_cvref_t<F>, FunctionRef>>>
    FunctionRef(F&& f) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

  private:
    void* object_;
    R (*call_)(void*, Args...);
};

}  // namespace qv
