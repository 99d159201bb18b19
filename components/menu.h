// Context menus: items with a caption, an optional submenu and a click
// handler. The window owns every item; menus and submenus only point to them.
#pragma once

#include <string>
#include <vector>

#include "components/control.h"

namespace vcl {

class TMenuItem : public TComponent {
 public:
  TMenuItem(std::string name, std::string caption)
      : TComponent(std::move(name)), caption_(std::move(caption)) {}

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { assign(caption_, caption, Property::Caption); }
  // A separator is a line with no action: its caption is "-".
  bool IsSeparator() const { return caption_ == "-"; }

  // The click handler and the name it bears in the window.
  TNotifyEvent OnClick;
  const std::string& HandlerName() const { return handlerName_; }
  void SetOnClick(std::string handlerName, TNotifyEvent handler) {
    handlerName_ = std::move(handlerName);
    OnClick = std::move(handler);
  }

  // What choosing the item does, from the user or from code: runs the handler
  // to its end; an item without one does nothing. Errors pass through.
  void Click() {
    if (OnClick)
      OnClick(this);
  }

  // Submenu.
  void Add(TMenuItem& item) {
    item.parent_ = this;
    items_.push_back(&item);
  }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Parent() const { return parent_; }

 private:
  std::string caption_;
  std::string handlerName_;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(std::string name) : TComponent(std::move(name)), items_("", "") {}

  TMenuItem& Items() { return items_; }
  const TMenuItem& Items() const { return items_; }
  void Add(TMenuItem& item) { items_.Add(item); }

  // The control that carries the menu (its right click opens it); none for a
  // menu that only code uses.
  TControl* PopupComponent() const { return carrier_; }
  void SetPopupComponent(TControl* control) { carrier_ = control; }

 private:
  TMenuItem items_;
  TControl* carrier_ = nullptr;
};

}  // namespace vcl
