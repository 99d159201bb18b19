// Base of every headless component: a name, a place, visibility, and an
// observer through which views learn of changes. The observer is separate
// from the events the handlers use (OnChange, OnClick, ...), and is told only
// of real changes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

class TObject {
 public:
  virtual ~TObject() = default;
};

// Handler signature of every event: the sender, nothing returned.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent;

// The properties whose changes views are told of.
// clang-format off
enum class Property {
  Left, Top, Width, Height, Visible,                     // every control
  Caption, AutoSize, Alignment, Picture, Frame,          // captions, pictures, the form
  Min, Max, Position,                                    // progress bar
  Directory, Drive, Mask, FileType, ItemIndex, Selected,  // lists and selectors
  FileName, Error, Mode, Buttons,                        // media player
  Text, Lines, Selection,                                // text editor
};
// clang-format on

// The property's name, for logs and tests.
std::string_view nameOf(Property property);

// What a view listens to. Row notifications concern list-like components.
class ComponentObserver {
 public:
  virtual ~ComponentObserver() = default;
  // A property's real change; by default told by name to propertyChanged,
  // for observers that keep names (logs, tests).
  virtual void changed(TComponent& component, Property property) {
    propertyChanged(component, nameOf(property));
  }
  virtual void propertyChanged(TComponent& /*component*/, std::string_view /*property*/) {}
  virtual void rowsInserted(TComponent& /*component*/, int /*first*/, int /*count*/) {}
  virtual void rowsRemoved(TComponent& /*component*/, int /*first*/, int /*count*/) {}
  virtual void rowsReset(TComponent& /*component*/) {}
};

class TComponent : public TObject {
 public:
  explicit TComponent(std::string name) : name_(std::move(name)) {}
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }

  void addObserver(ComponentObserver* observer) { observers_.push_back(observer); }
  void removeObserver(ComponentObserver* observer) { std::erase(observers_, observer); }

 protected:
  void notifyProperty(Property property) {
    for (auto* o : observers_)
      o->changed(*this, property);
  }
  void notifyRowsInserted(int first, int count) {
    for (auto* o : observers_)
      o->rowsInserted(*this, first, count);
  }
  void notifyRowsRemoved(int first, int count) {
    for (auto* o : observers_)
      o->rowsRemoved(*this, first, count);
  }
  void notifyRowsReset() {
    for (auto* o : observers_)
      o->rowsReset(*this);
  }

  // Assigns and notifies only on a real change.
  template <typename T>
  bool assign(T& field, const T& value, Property property) {
    if (field == value)
      return false;
    field = value;
    notifyProperty(property);
    return true;
  }

 private:
  std::string name_;
  std::vector<ComponentObserver*> observers_;
};

// A component with a place inside its container (pixels, relative to the
// container's client area) and a visibility flag of its own.
class TControl : public TComponent {
 public:
  TControl(std::string name, TControl* parent, int left, int top, int width, int height)
      : TComponent(std::move(name)),
        parent_(parent),
        left_(left),
        top_(top),
        width_(width),
        height_(height) {}

  TControl* Parent() const { return parent_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Visible() const { return visible_; }

  void SetLeft(int v) { assign(left_, v, Property::Left); }
  void SetTop(int v) { assign(top_, v, Property::Top); }
  void SetWidth(int v) {
    if (assign(width_, v, Property::Width))
      Resized();
  }
  void SetHeight(int v) {
    if (assign(height_, v, Property::Height))
      Resized();
  }
  void SetVisible(bool v) { assign(visible_, v, Property::Visible); }
  // Moves and sizes at once: one size notice at most, as one system move does.
  void SetBounds(int left, int top, int width, int height) {
    assign(left_, left, Property::Left);
    assign(top_, top, Property::Top);
    const bool w = assign(width_, width, Property::Width);
    const bool h = assign(height_, height, Property::Height);
    if (w || h)
      Resized();
  }

  // The system window: a control that has none yet only records changes of
  // what it shows; creating it is when lists first read their content.
  bool HandleAllocated() const { return handle_; }
  void HandleNeeded() {
    if (handle_)
      return;
    handle_ = true;
    CreateWnd();
  }

  // Visible itself and through every container up to the window.
  bool Showing() const { return visible_ && (parent_ == nullptr || parent_->Showing()); }

 protected:
  // Runs when the system window is created, once.
  virtual void CreateWnd() {}
  // Runs after a real change of width or height.
  virtual void Resized() {}

 private:
  TControl* parent_;
  int left_, top_, width_, height_;
  bool visible_ = true;
  bool handle_ = false;
};

// Links two components both ways (a directory list and its file list, a drive
// selector and its directory list): the former partner is let go first.
template <class Self, class Other>
void linkBothWays(Self* self, Other*& partner, Other* other, Self* Other::*back) {
  if (partner != nullptr)
    partner->*back = nullptr;
  partner = other;
  if (partner != nullptr)
    partner->*back = self;
}

}  // namespace vcl
