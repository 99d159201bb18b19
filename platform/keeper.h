// The one place that keeps the folder caches in line with what the layer
// does: every call that changes a folder passes here on its way to the
// system. One that adds, renames or removes a name tells the caches (the
// folder-name cache and the shared reads) of each folder it touched, which
// then forget that folder; one that changes an entry's attributes drops the
// shared reads. So no operation can leave a cache behind what it did. One
// exception keeps filling a folder cheap: a name an operation announced
// (Creating) is, once made, learned by the folder-name cache instead.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace platform::detail {

class Resolver;
struct Entry;

class Keeper final : public System {
 public:
  // `dropReads` forgets the lists' shared reads.
  Keeper(Resolver& resolver, std::function<void()> dropReads, System& system)
      : System(&system), resolver_(resolver), dropReads_(std::move(dropReads)) {}

  // Calls that may add a name.
  int openat(int dir, const char* name, int flags, mode_t mode) override;
  int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) override;
  int symlinkat(const char* target, int dir, const char* name) override;
  int mkdirat(int dir, const char* name, mode_t mode) override;
  // Calls that may move or remove one.
  int renameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override;
  int unlinkat(int dir, const char* name, int flags) override;
  // Calls that change an entry's attributes.
  int fchmodat(int dir, const char* name, mode_t mode) override;
  int fchmod(int fd, mode_t mode) override;
  int setxattr(const char* path, const char* name, const void* value, std::size_t size,
               int flags) override;
  int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override;

  // While one lives, the name `at` looked up (in its held folder) is the one
  // its operation is about to make (by creating, linking or renaming onto it).
  class Creating {
   public:
    Creating(Keeper& keeper, const Entry& at);
    ~Creating();
    Creating(const Creating&) = delete;
    Creating& operator=(const Creating&) = delete;

   private:
    Keeper& keeper_;
  };

 private:
  struct Announced {
    int dir;
    std::string folder;
    struct stat folderSt {};
    std::string name;
  };
  // The POSIX folder a name given relative to `dir` is in.
  std::string folderOf(int dir, const char* name) const;
  // A call that may have added `name` in `dir` (`made`: it did).
  void named(int dir, const char* name, bool made);
  // A call that may have removed or renamed away `name` in `dir`.
  void unnamed(int dir, const char* name);
  void forget(std::string_view folder);
  // Any change: what was read of folders and entries no longer stands.
  void changed();
  Resolver& resolver_;
  std::function<void()> dropReads_;
  std::optional<Announced> announced_;
};

}  // namespace platform::detail
