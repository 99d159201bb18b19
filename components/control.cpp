/*
 * Maps each Property to its name, for observers that record changes by name, as
 * ComponentObserver's default changed does.
 */
#include "components/control.h"

namespace vcl {

// Each case returns a view of a string literal, so the result stays valid for the whole run and
// needs no storage.
std::string_view nameOf(Property property) {
  switch (property) {
    case Property::Left:
      return "Left";
    case Property::Top:
      return "Top";
    case Property::Width:
      return "Width";
    case Property::Height:
      return "Height";
    case Property::Visible:
      return "Visible";
    case Property::Caption:
      return "Caption";
    case Property::AutoSize:
      return "AutoSize";
    case Property::Alignment:
      return "Alignment";
    case Property::Picture:
      return "Picture";
    case Property::Frame:
      return "Frame";
    case Property::Min:
      return "Min";
    case Property::Max:
      return "Max";
    case Property::Position:
      return "Position";
    case Property::Directory:
      return "Directory";
    case Property::Drive:
      return "Drive";
    case Property::Mask:
      return "Mask";
    case Property::FileType:
      return "FileType";
    case Property::ItemIndex:
      return "ItemIndex";
    case Property::Selected:
      return "Selected";
    case Property::FileName:
      return "FileName";
    case Property::Error:
      return "Error";
    case Property::Mode:
      return "Mode";
    case Property::Buttons:
      return "Buttons";
    case Property::Text:
      return "Text";
    case Property::Lines:
      return "Lines";
    case Property::Selection:
      return "Selection";
  }
  // Reached only for a value outside the listed enumerators; it yields an empty view.
  return {};
}

}  // namespace vcl
