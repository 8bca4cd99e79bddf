#pragma once
// What marks a file or folder as a `zanifon render` run's own: its name carries the run's process id,
// and the run holds an exclusive flock on it for as long as it lives. A later run may remove one only
// when both say the run is gone: no process has that id (kill(pid, 0) fails with ESRCH) and the lock
// is free (a live run elsewhere, in another pid namespace or whose id was reused, still holds it).

#include <sys/types.h>

#include <functional>
#include <string>

namespace runmark {

/// "<pid>" followed by `separator` and six characters of [A-Za-z0-9], the whole rest of `name` after
/// `prefix`: the pid, or 0 when `name` is not of that shape.
pid_t PidIn(const std::string& name, const std::string& prefix, char separator);

/// Six random characters of [A-Za-z0-9].
std::string RandomTag();

/// Whether no process has this id.
bool ProcessGone(pid_t pid);

/// For each entry of the folder open as `dirFd` in which `pidIn` finds a run's pid (0: not a run's
/// name), that is a regular file (`folders` false) or a folder (`folders` true) owned by this user,
/// not a link, whose process is gone and whose lock is free: removes it (a folder with everything
/// below it) while holding its lock.
void SweepDead(int dirFd, const std::string& dirPath, const std::function<pid_t(const std::string&)>& pidIn,
               bool folders);

}  // namespace runmark
