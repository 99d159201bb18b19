// What a FileSystem is made of: the resolver (names to held folders and
// entries), the lister (folder reads) and the changer (every change), over
// the keeper, through which every change reaches the system.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/changer.h"
#include "platform/detail.h"
#include "platform/filesystem.h"
#include "platform/keeper.h"
#include "platform/lister.h"
#include "platform/resolver.h"

namespace platform {

// The one line a public call reports: "CALL ARGUMENTS = RESULT".
class Trace {
 public:
  void operator()(const char* call, std::initializer_list<std::string_view> args,
                  const std::string& result) const;
  std::function<void(const std::string&)> sink;
};

struct FileSystem::Rooms {
  Rooms(DriveTable table, System& system)
      : keeper(
            resolver, [this] { lister.dropReads(); }, system),
        resolver(std::move(table), keeper),
        lister(resolver, keeper, flags),
        changer(resolver, keeper, flags) {}

  detail::Keeper keeper;
  detail::Resolver resolver;
  detail::FlagCache flags;
  detail::Lister lister;
  detail::Changer changer;
  Trace trace;

  // The save's writer of `path`, ready to write (writer.cpp).
  ErrorCode startWriting(const Path& path, std::unique_ptr<Writer::State>& state);
};

}  // namespace platform
