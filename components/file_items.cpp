#include "components/file_items.h"

#include <limits>
#include <stdexcept>

namespace vcl {

FileItems::FileItems(std::initializer_list<std::string_view> shown) {
  for (std::string_view s : shown) {
    const bool folder = s.size() >= 2 && s.front() == '[' && s.back() == ']';
    add(folder ? s.substr(1, s.size() - 2) : s, folder);
  }
}

void FileItems::reserve(std::size_t count, std::size_t bytes) {
  names_.reserve(names_.size() + bytes);
  starts_.reserve(starts_.size() + count);
  folder_.reserve(folder_.size() + count);
}

void FileItems::add(std::string_view name, bool folder) {
  if (names_.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("file list over 4 GiB of names");
  names_.append(name);
  starts_.push_back(static_cast<std::uint32_t>(names_.size()));
  folder_.push_back(folder);
}

void FileItems::clear() {
  // The room goes too: the next folder may be a small one.
  std::string().swap(names_);
  starts_.assign(1, 0);
  starts_.shrink_to_fit();
  std::vector<bool>().swap(folder_);
}

void FileItems::shrink() {
  names_.shrink_to_fit();
  starts_.shrink_to_fit();
  folder_.shrink_to_fit();
}

std::string FileItems::operator[](std::size_t index) const {
  const std::string_view n = name(index);
  if (!folder_[index])
    return std::string(n);
  std::string shown;
  shown.reserve(n.size() + 2);
  shown += '[';
  shown += n;
  shown += ']';
  return shown;
}

bool FileItems::operator==(const std::vector<std::string>& shown) const {
  if (shown.size() != size())
    return false;
  for (std::size_t i = 0; i < size(); ++i) {
    if ((*this)[i] != shown[i])
      return false;
  }
  return true;
}

}  // namespace vcl
