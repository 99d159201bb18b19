// What the drive table needs to know of the system: its mounts, the volume
// labels, which disks are removable and which are optical drives. One
// interface, so that tests can hand the table a recorded system.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct MountEntry {
  std::string point;   // where it is mounted
  std::string fsType;  // "ext4", "cifs", ...
  std::string source;  // "/dev/sdb1", "//server/share", "tmpfs", ...
  std::string root;    // the folder of the volume mounted there ("/" but for bind mounts)
};

class DriveProbe {
 public:
  virtual ~DriveProbe() = default;
  // The mount table, in the kernel's order (a later mount on a point hides an earlier one).
  virtual std::vector<MountEntry> mounts() const = 0;
  // The label of the volume on a block device; empty when it has none or it cannot be told.
  virtual std::string volumeLabel(const std::string& device) const = 0;
  // The kernel name of the whole disk holding a block device: /dev/sdb1 -> "sdb".
  virtual std::string diskOf(const std::string& device) const = 0;
  virtual bool removable(const std::string& disk) const = 0;
  // The kernel names of the optical drives ("sr0", ...), with or without a disc.
  virtual std::vector<std::string> opticalDrives() const = 0;
};

// The running system, seen under `root` ("/" but for recorded trees, which
// hold proc/self/mountinfo, sys/block/*/removable and dev/disk/by-label): the
// mount table through libmount; labels read from the volume itself through
// libblkid, else from udev's by-label links (a device the user may not read,
// or a recorded one).
class SystemDriveProbe : public DriveProbe {
 public:
  explicit SystemDriveProbe(std::string root = "/");

  std::vector<MountEntry> mounts() const override;
  std::string volumeLabel(const std::string& device) const override;
  std::string diskOf(const std::string& device) const override;
  bool removable(const std::string& disk) const override;
  std::vector<std::string> opticalDrives() const override;

 private:
  std::string under(const std::string& systemPath) const;  // the path in the probed tree
  std::string root_;  // no trailing slash; empty for the running system
};

}  // namespace platform
