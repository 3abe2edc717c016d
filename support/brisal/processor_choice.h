// A function chosen by processor on its first call, for the accelerated
// paths of the library. processor_choice<F, pick>::call starts at a
// trampoline that asks `pick` once, keeps its answer and calls it: nothing
// runs at start-up, and a program that never needs the function never asks.
// `use` replaces the choice (null: choose again on the next call), for tests
// and benchmarks.
#pragma once

#include <atomic>

template <typename Signature, Signature *(*pick)()>
struct processor_choice;

template <typename Result, typename... Args, Result (*(*pick)())(Args...)>
struct processor_choice<Result(Args...), pick> {
  using function = Result(Args...);

  static Result call(Args... args) { return in_use.load(std::memory_order_relaxed)(args...); }

  static void use(function *chosen) {
    in_use.store(chosen != nullptr ? chosen : first_call, std::memory_order_relaxed);
  }

 private:
  static Result first_call(Args... args) {
    function *chosen = pick();
    in_use.store(chosen, std::memory_order_relaxed);
    return chosen(args...);
  }

  static inline std::atomic<function *> in_use{first_call};
};
