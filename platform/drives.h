// The table of lettered drives: from the system's mounts, or injected by tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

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
  // C: is "/", further letters go to real volumes in mount-point order.
  // Reads /proc/self/mountinfo; removable and optical drives are told by
  // /sys/block, labels come from /dev/disk/by-label, a network share's label
  // is its share name. RAM disks are tmpfs mounted under /media or /mnt;
  // pseudo file systems and bind mounts get no letter. Optical drives
  // without a disc follow as letters that are not ready.
  static DriveTable fromSystem();
  // The same from a given mount table text (the format of /proc/self/mountinfo).
  static DriveTable fromMountInfo(std::string_view mountinfo);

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
