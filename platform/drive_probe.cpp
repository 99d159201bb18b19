/*
 * Answers the drive table's questions about the machine by reading files under root_, so a
 * recorded tree is read the same way as the running system. The mount table comes from
 * proc/self/mountinfo through libmount. Labels are read from the volume through libblkid, else
 * from the by-label links. The whole disk of a partition, its removable flag and the optical
 * drives come from sys/block. Sources that are missing or cannot be read mostly give empty
 * results.
 */
#include "platform/drive_probe.h"

#include <blkid/blkid.h>
#include <libmount/libmount.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

namespace platform {
namespace {

namespace stdfs = std::filesystem;

// udev's by-label links escape unusual bytes as \xHH.
std::string unescapeHex(std::string_view s) {
  // Only a full escape of four characters is decoded: "My\x20Disk" becomes "My Disk", while a
  // short "\x4" at the end is copied as it stands.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A file that cannot be opened gives an empty line, so removable() reports false for a disk whose
// flag is missing.
std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string orEmpty(const char* s) {
  return s != nullptr ? s : "";
}

// The label written in the volume's own superblock, as blkid reads it.
std::string labelFromVolume(const std::string& path) {
  // The deleter frees the probe on every return below.
  std::unique_ptr<blkid_struct_probe, void (*)(blkid_probe)> probe(
      blkid_new_probe_from_filename(path.c_str()), blkid_free_probe);
  if (!probe)
    return {};
  blkid_probe_enable_superblocks(probe.get(), 1);
  // Only the label value is asked for; any other result of the probe, or a missing LABEL, gives an
  // empty string.
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL);
  const char* label = nullptr;
  if (blkid_do_safeprobe(probe.get()) != 0 ||
      blkid_probe_lookup_value(probe.get(), "LABEL", &label, nullptr) != 0)
    return {};
  return orEmpty(label);
}

}  // namespace

// Trailing slashes are cut, so the default "/" becomes empty and under("/proc/self/mountinfo")
// stays "/proc/self/mountinfo", while "/rec/" gives "/rec/proc/self/mountinfo".
SystemDriveProbe::SystemDriveProbe(std::string root) : root_(std::move(root)) {
  while (!root_.empty() && root_.back() == '/')
    root_.pop_back();
}

std::string SystemDriveProbe::under(const std::string& systemPath) const {
  return root_ + systemPath;
}

std::vector<MountEntry> SystemDriveProbe::mounts() const {
  std::vector<MountEntry> entries;
  std::unique_ptr<libmnt_table, void (*)(libmnt_table*)> table(mnt_new_table(), mnt_unref_table);
  std::unique_ptr<libmnt_iter, void (*)(libmnt_iter*)> it(mnt_new_iter(MNT_ITER_FORWARD),
                                                          mnt_free_iter);
  // A table that cannot be parsed gives an empty list rather than a partial one.
  if (!table || !it ||
      mnt_table_parse_file(table.get(), under("/proc/self/mountinfo").c_str()) != 0)
    return entries;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), it.get(), &fs) == 0) {
    // Fields libmount leaves null become empty strings.
    entries.push_back({orEmpty(mnt_fs_get_target(fs)), orEmpty(mnt_fs_get_fstype(fs)),
                       orEmpty(mnt_fs_get_source(fs)), orEmpty(mnt_fs_get_root(fs))});
  }
  return entries;
}

std::string SystemDriveProbe::volumeLabel(const std::string& device) const {
  const std::string path = under(device);
  // When the volume cannot be read or has no label, the device's resolved path is matched against
  // where each by-label link leads.
  if (std::string label = labelFromVolume(path); !label.empty())
    return label;
  std::error_code ec;
  const stdfs::path resolved = stdfs::canonical(path, ec);
  if (ec)
    return {};
  for (const auto& link : stdfs::directory_iterator(under("/dev/disk/by-label"), ec)) {
    std::error_code ec2;
    if (stdfs::canonical(link.path(), ec2) == resolved && !ec2)
      return unescapeHex(link.path().filename().string());
  }
  return {};
}

// canonical turns a link such as one under /dev/disk into the kernel's node; when it fails, the
// given device's own name is used.
std::string SystemDriveProbe::diskOf(const std::string& device) const {
  std::error_code ec;
  const stdfs::path resolved = stdfs::canonical(under(device), ec);
  const std::string kernel = (ec ? stdfs::path(device) : resolved).filename().string();
  if (stdfs::exists(under("/sys/block/" + kernel), ec))
    return kernel;
  // A partition: sdb1 -> sdb, nvme0n1p2 -> nvme0n1, mmcblk0p1 -> mmcblk0.
  std::string base = kernel;
  while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
    base.pop_back();
  if (!base.empty() && base.back() == 'p' &&
      stdfs::exists(under("/sys/block/" + base.substr(0, base.size() - 1)), ec))
    base.pop_back();
  return base;
}

bool SystemDriveProbe::removable(const std::string& disk) const {
  // Only a first line of exactly "1" counts as removable.
  return readFirstLine(under("/sys/block/" + disk + "/removable")) == "1";
}

std::vector<std::string> SystemDriveProbe::opticalDrives() const {
  std::vector<std::string> drives;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(under("/sys/block"), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sr", 0) == 0)
      drives.push_back(name);
  }
  // Sorted by name so the letters handed out follow it; being string order, "sr10" comes before
  // "sr2".
  std::sort(drives.begin(), drives.end());
  return drives;
}

}  // namespace platform
