// The table of lettered drives: from the system's mounts, or injected by tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DriveProbe;

enum class DriveType { Unknown, Removable, Fixed, Remote, CDRom, RamDisk };

struct Drive {
  char letter = 'C';  // upper case
  DriveType type = DriveType::Fixed;
  std::string root;   // POSIX folder the drive's root maps to (no trailing slash but "/")
  std::string label;  // volume label or network name; may be empty
  bool ready = true;  // false: no medium (the root is then unused)
};

class DriveTable {
 public:
  // C: is "/", further letters go to real volumes in mount-point order:
  // removable, fixed and optical drives (by their disks), network shares
  // (labelled with the share's name) and RAM disks (tmpfs mounted under
  // /media or /mnt); pseudo file systems, the system's own trees and bind
  // mounts get no letter. Optical drives without a disc follow as letters
  // that are not ready.
  static DriveTable fromSystem();
  static DriveTable fromProbe(const DriveProbe& probe);

  // Letters are case-insensitive everywhere; adding a letter again replaces it.
  void map(char letter, std::string posixRoot, DriveType type = DriveType::Fixed,
           std::string label = {});
  void setNotReady(char letter, DriveType type = DriveType::Removable);
  void setReady(char letter, std::string posixRoot);
  void setLabel(char letter, std::string label);

  const Drive* find(char letter) const;
  const std::vector<Drive>& drives() const { return drives_; }  // sorted by letter

  // The ready drive whose root is the longest prefix of an absolute POSIX path.
  const Drive* driveOf(std::string_view posixPath) const;

 private:
  std::vector<Drive> drives_;
};

}  // namespace platform
