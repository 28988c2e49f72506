#pragma once
// Two ways a settings store cannot be written that a test can set up for
// real: another process holding the store's lock (a second program in the
// middle of its own writes), and a store this thread may only read (a user
// outside the group that owns the store).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

// A second process, flock(1), holding "<store>-lock" as the store's own
// writes take it, until Release or the end of the object. The constructor
// returns once the lock is held (Held), or after a few seconds without it.
class StoreLockHolder {
 public:
  explicit StoreLockHolder(const std::string& storePath) : lockPath_(storePath + "-lock") {
    std::string flock = "flock", exclusive = "-x", sleep = "sleep", seconds = "120";
    char* argv[] = {flock.data(), exclusive.data(), lockPath_.data(), sleep.data(), seconds.data(), nullptr};
    // A group of its own, so that the sleep, which inherits the lock, goes
    // with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&pid_, "flock", nullptr, &attr, argv, environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    for (int i = 0; pid_ > 0 && i < 500 && !held_; ++i) {
      held_ = !CanTake();
      if (!held_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~StoreLockHolder() { Release(); }
  StoreLockHolder(const StoreLockHolder&) = delete;
  StoreLockHolder& operator=(const StoreLockHolder&) = delete;

  bool Held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    held_ = false;
  }

 private:
  // True when this process could take the lock at once (it is let go again).
  bool CanTake() const {
    const int fd = ::open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return taken;
  }

  std::string lockPath_;
  pid_t pid_ = -1;
  bool held_ = false;
};

// The calling thread reaches files as the user "nobody" until the object
// goes: root's files it may read, but not write, and no file can be made in
// root's folders. The file system user is the thread's own (the threads of
// the printer simulator, say, keep theirs). Active tells whether the switch
// took place (it needs root).
class ScopedFileUser {
 public:
  static constexpr uid_t kNobody = 65534;
  ScopedFileUser() {
    previous_ = static_cast<uid_t>(::setfsuid(kNobody));
    active_ = static_cast<uid_t>(::setfsuid(kNobody)) == kNobody;
  }
  ~ScopedFileUser() { ::setfsuid(previous_); }
  ScopedFileUser(const ScopedFileUser&) = delete;
  ScopedFileUser& operator=(const ScopedFileUser&) = delete;

  bool Active() const { return active_; }

 private:
  uid_t previous_ = 0;
  bool active_ = false;
};
