#pragma once
#include <cstdlib>

// Create-on-first-use process-wide object. The first call for each class is
// made before any worker thread uses the class, so GetInstance takes no lock.
// The owner may destroy the instance early with DestroyInstance; otherwise it
// is destroyed at process exit.
template <class T>
class XSingleton {
 public:
  static T* GetInstance() {
    if (instance_ == nullptr) {
      instance_ = new T();
      if (!hooked_) {
        hooked_ = true;
        std::atexit(&XSingleton::AtExit);
      }
    }
    return instance_;
  }
  static bool HasInstance() { return instance_ != nullptr; }
  static void DestroyInstance() {
    T* p = instance_;
    instance_ = nullptr;
    delete p;
  }
  virtual ~XSingleton() = default;

 private:
  static void AtExit() { DestroyInstance(); }
  static inline T* instance_ = nullptr;
  static inline bool hooked_ = false;
};
