// KtlNestLimit: a call that nests as deep as objects hold each other (a
// mark passed on to what an object holds, an object freed that frees what
// it holds) goes through one.  Below a fixed depth its item waits in a
// list that the outermost call works off before it returns, so that a
// chain of any length needs no deeper native stack.  A call that fails
// drops what waits once the outermost call is left.  One per thread.
#pragma once

#include <vector>

template <class T, int Depth = 64>
class KtlNestLimit {
 public:
  // Runs work(item) now, with every item that waits for it after it when
  // this is the outermost call; false when the item waits.
  template <class Work>
  bool run(const T& item, Work&& work) {
    if (depth_ >= Depth) {
      pending_.push_back(item);
      return false;
    }
    Level level(this);
    work(item);
    if (depth_ == 1)
      while (!pending_.empty()) {
        const T next = pending_.back();
        pending_.pop_back();
        work(next);
      }
    return true;
  }

 private:
  struct Level {
    explicit Level(KtlNestLimit* n) : nest(n) { ++nest->depth_; }
    ~Level() {
      if (--nest->depth_ == 0) nest->pending_.clear();
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    KtlNestLimit* nest;
  };

  std::vector<T> pending_;
  int depth_ = 0;
};
