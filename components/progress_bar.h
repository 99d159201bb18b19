// A progress bar from 0: Max and Position, each told to views on a real change.
#pragma once

#include <string>

#include "components/control.h"

namespace vcl {

class TProgressBar : public TControl {
 public:
  using TControl::TControl;

  int Min() const { return 0; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetMax(int v) { assign(max_, v, Property::Max); }
  void SetPosition(int v) { assign(position_, v, Property::Position); }

 private:
  int max_ = 100;
  int position_ = 0;
};

}  // namespace vcl
