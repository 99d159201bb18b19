/*
 * Basket commands on the main form. They fill the basket from the source list and place each entry
 * in the destination through a callback, with a copying variant. Paths are joined by appending to
 * the labels' captions as they stand.
 */
#include "fileops/batch.h"

#include "app/form.h"

namespace fileops {
namespace {

std::string bareName(std::string_view entry) {
  const std::size_t slash = entry.rfind('\\');
  return std::string(slash == std::string_view::npos ? entry : entry.substr(slash + 1));
}

}  // namespace

const std::string& entryPath(const vcl::TListBox& basket, int i) {
  const std::string& onDisk = basket.Object(i);
  // An entry with no on-disk path falls back to its text. The reference points into the list box,
  // so it stays valid only while the basket is unchanged.
  return onDisk.empty() ? basket.Item(i) : onDisk;
}

void fillBasketAsListed(TForm1& form) {
  const std::string& path = form.Label1.Caption();
  const auto& names = form.file1.Items();
  form.ListBox1.BeginUpdate();
  // The form's Scratch.Index serves as the counter, so it is left at the list's count.
  for (form.Scratch.Index = 0; form.Scratch.Index < form.file1.Count(); ++form.Scratch.Index) {
    std::string full = path + names[static_cast<std::size_t>(form.Scratch.Index)];
    // Text and on-disk path are the same full path, so entryPath gives the listed spelling.
    form.ListBox1.Add(full, full);
  }
  form.ListBox1.EndUpdate();
}

std::vector<int> placeBasketInDestination(TForm1& form, const PlaceFile& place) {
  std::vector<int> failed;
  const int count = form.ListBox1.Count();
  form.ProgressBar1.SetMax(count);
  for (int i = 0; i < count; ++i) {
    form.Scratch.Name = bareName(form.ListBox1.Item(i));
    form.Scratch.Name = form.Label2.Caption() + form.Scratch.Name;
    // A failure is recorded and the loop goes on to the next entry.
    if (place(entryPath(form.ListBox1, i), form.Scratch.Name) != platform::kOk)
      failed.push_back(i);
    // The position is the entry just done, so it ends at count minus one.
    form.ProgressBar1.SetPosition(i);
  }
  return failed;
}

std::vector<int> copyBasketToDestination(TForm1& form,
                                         std::map<std::string, platform::CopyRecord>* copied) {
  // One record is reused for every copy and moved into the map only on success. Duplicate sources
  // keep their last record.
  platform::CopyRecord record;
  return placeBasketInDestination(form, [&](const std::string& source, const std::string& target) {
    const platform::ErrorCode code =
        form.Fs().copyFile(platform::Path::onDisk(source), platform::Path::newName(target),
                           {.ifExists = platform::IfExists::Fail, .source = platform::Expect::File},
                           copied != nullptr ? &record : nullptr);
    if (code == platform::kOk && copied != nullptr)
      (*copied)[source] = std::move(record);
    return code;
  });
}

}  // namespace fileops
