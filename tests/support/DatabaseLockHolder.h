#pragma once
// Another program writing to the content database: a child process that opens the SQLite file with
// its own connection, holds an exclusive write transaction for a while, then rolls it back and leaves
// a marker file saying it has let go. What a save does meanwhile shows how long it waits.

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class DatabaseLockHolder {
 public:
  DatabaseLockHolder() = default;
  ~DatabaseLockHolder() {
    Kill();
    Wait();
  }
  DatabaseLockHolder(const DatabaseLockHolder&) = delete;
  DatabaseLockHolder& operator=(const DatabaseLockHolder&) = delete;

  /// Forks the holder; returns once it holds the write lock of `database` (false when it could not).
  /// It lets go after `holdMs`, then creates `releasedMarker`.
  bool Start(const std::string& database, int holdMs, const std::string& releasedMarker) {
    marker_ = releasedMarker;
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      sqlite3* db = nullptr;
      char ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK
                    ? 'y'
                    : 'n';
      if (write(ready[1], &ok, 1) != 1 || ok != 'y') _exit(1);
      usleep(static_cast<useconds_t>(holdMs) * 1000);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      close(open(releasedMarker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      _exit(0);
    }
    close(ready[1]);
    char ok = 'n';
    bool started = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
    return started;
  }
  /// True once the holder has let go.
  bool Released() const { return access(marker_.c_str(), F_OK) == 0; }
  /// Ends the holder at once (kill -9); the system drops its lock and SQLite its transaction.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  /// Waits for the holder to end; its exit status, -1 when it was killed.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::string marker_;
};
