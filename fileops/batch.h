// Pieces shared by the batch commands on the basket.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "components/list_box.h"
#include "platform/filesystem.h"

class TForm1;

namespace fileops {

// The file that basket entry `i` names: the on-disk path it was made from, so
// that a lower-cased entry never reaches a case variant the user did not pick.
const std::string& entryPath(const vcl::TListBox& basket, int i);

// The part of an entry after its last backslash; the whole entry without one.
std::string bareName(std::string_view entry);

// Fills the basket with the source path and every name of the source list as
// listed: no lower-casing, no removal of duplicates.
void fillBasketAsListed(TForm1& form);

// Copies every basket file into the destination folder under its bare name,
// never overwriting, advancing the progress bar. Returns the positions whose
// copy failed, in increasing order. With `copied`, what each copy read is
// kept there by the entry's on-disk path.
std::vector<int> copyBasketToDestination(
    TForm1& form, std::map<std::string, platform::FileStamp>* copied = nullptr);

}  // namespace fileops
