/*
 * Turns each control of the model into the Qt widget that shows it. makeWidget tries the entries
 * of kMakers in order; each is an ifKind that casts the control to one kind and, on a match, calls
 * that kind's maker. A control that matches no kind gets a raised panel. Each maker builds its
 * widget from the control's current values and sends user input through kit.dispatch to the
 * control's user methods. It then hands kit.bind a handler that reads the control again when a
 * property changes. The lambdas hold references to the control, so the control must outlive its
 * widget.
 */
#include "gui/widget_makers.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionFocusRect>

#include <algorithm>

#include "components/button.h"
#include "components/directory_list_box.h"
#include "components/drive_combo_box.h"
#include "components/file_list_box.h"
#include "components/filter_combo_box.h"
#include "components/group_box.h"
#include "components/image.h"
#include "components/label.h"
#include "components/list_box.h"
#include "components/media_player.h"
#include "components/progress_bar.h"
#include "components/rich_edit.h"
#include "gui/accessible_names.h"
#include "gui/editor_view.h"
#include "gui/glyphs.h"
#include "gui/list_views.h"
#include "gui/media_bar.h"
#include "gui/style.h"

namespace gui {

namespace {

// Takes the bytes and their length, so the view needs no terminating null.
QString q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The text always sits at the top; only the horizontal alignment follows the label, and left
// justification takes the common return below the switch.
Qt::Alignment alignmentOf(const vcl::TLabel& label) {
  switch (label.Alignment()) {
    case vcl::TAlignment::taCenter:
      return Qt::AlignHCenter | Qt::AlignTop;
    case vcl::TAlignment::taRightJustify:
      return Qt::AlignRight | Qt::AlignTop;
    case vcl::TAlignment::taLeftJustify:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

// Draws the picture's pixels where the model keeps them: a picture may take
// hundreds of megabytes, and the view adds no copy of it. It takes the focus
// as the editor does, so that the Tab key reaches it and assistive technology
// reads it as a picture; a dotted frame shows the focus.
class PictureView : public QWidget {
 public:
  // Keeps only a reference to the image component, which must therefore outlive this widget.
  PictureView(const vcl::TImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    setFocusPolicy(Qt::StrongFocus);
    giveAccessibleRole(*this, QAccessible::Graphic);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const vcl::Picture& picture = image_.GetPicture();
    if (!picture.empty()) {
      // This QImage wraps the model's buffer without copying it and lives only for this paint. The
      // stride is four bytes a pixel, so a row 100 pixels wide spans 400 bytes.
      const QImage pixels(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                          picture.height, qsizetype{picture.width} * 4, QImage::Format_ARGB32);
      // Only the damaged part that lies inside the picture is drawn, at the same place. For a
      // 200x100 picture and an update rectangle at (150,50) of size 100x100, the drawn part is
      // (150,50) of size 50x50.
      const QRect shown = event->rect() & pixels.rect();
      painter.drawImage(shown.topLeft(), pixels, shown);
    }
    // The focus frame is drawn after the pixels, so it stays visible on top of them.
    if (hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }
  void focusInEvent(QFocusEvent* event) override {
    // A repaint follows each focus change, so the dotted frame appears or disappears at once.
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }

 private:
  const vcl::TImage& image_;
};

// What a widget does on one property's change.
std::function<void(vcl::Property)> on(vcl::Property property, std::function<void()> show) {
  // Every other property is ignored, for widgets that follow just one property.
  return [property, show = std::move(show)](vcl::Property p) {
    if (p == property)
      show();
  };
}

QWidget* makeLabel(vcl::TLabel& label, QWidget* parent, const WidgetKit& kit) {
  auto* w = new QLabel(q(label.Caption()), parent);
  w->setTextFormat(Qt::PlainText);
  w->setAlignment(alignmentOf(label));
  // The label follows two properties: its caption and its alignment. It has no rows, so its row
  // handler is empty.
  kit.bind(label, w,
           [w, &label](vcl::Property p) {
             if (p == vcl::Property::Caption)
               w->setText(q(label.Caption()));
             else if (p == vcl::Property::Alignment)
               w->setAlignment(alignmentOf(label));
           },
           {});
  return w;
}

QWidget* makeGroupBox(vcl::TGroupBox& group, QWidget* parent, const WidgetKit& kit) {
  auto* w = new QGroupBox(q(group.Caption()), parent);
  // Opaque, so that it covers what lies under it (the basket count label).
  w->setAutoFillBackground(true);
  kit.bind(group, w, on(vcl::Property::Caption, [w, &group] { w->setTitle(q(group.Caption())); }),
           {});
  return w;
}

QWidget* makeButton(vcl::TButton& button, QWidget* parent, const WidgetKit& kit) {
  auto* w = new QPushButton(q(button.Caption()), parent);
  w->setAutoDefault(false);
  // Only a TBitBtn of kind bkClose gets the close picture; every other button shows its caption
  // alone.
  if (auto* bit = dynamic_cast<vcl::TBitBtn*>(&button);
      bit != nullptr && bit->Kind() == vcl::TBitBtnKind::bkClose) {
    w->setIcon(QIcon(closePicture()));
  }
  // The click is not handled here. It is wrapped and run through the dispatcher as a user event,
  // and the lambda holds its own copy of the dispatcher.
  QObject::connect(w, &QPushButton::clicked, w,
                   [run = kit.dispatch, &button] { run([&button] { button.userClick(); }); });
  kit.bind(button, w, on(vcl::Property::Caption, [w, &button] { w->setText(q(button.Caption())); }),
           {});
  return w;
}

QWidget* makeProgressBar(vcl::TProgressBar& bar, QWidget* parent, const WidgetKit& kit) {
  auto* w = new QProgressBar(parent);
  w->setTextVisible(false);
  // The range is set before the value, because QProgressBar ignores a value that lies outside its
  // current range.
  w->setRange(bar.Min(), bar.Max());
  w->setValue(bar.Position());
  kit.bind(bar, w,
           [w, &bar, progressed = kit.progressed](vcl::Property p) {
             if (p == vcl::Property::Min || p == vcl::Property::Max)
               w->setRange(bar.Min(), bar.Max());
             if (p == vcl::Property::Position)
               progressed(w, bar);
           },
           {});
  return w;
}

QWidget* makeImage(vcl::TImage& image, QWidget* parent, const WidgetKit& kit) {
  auto* w = new PictureView(image, parent);
  // A Picture change only schedules a repaint; paintEvent then reads the model's new pixels
  // itself.
  kit.bind(image, w, on(vcl::Property::Picture, [w] { w->update(); }), {});
  return w;
}

QWidget* makeRichEdit(vcl::TRichEdit& rich, QWidget* parent, const WidgetKit& kit) {
  // The menu callback binds this rich edit into openMenu, so the editor gives only the screen
  // position.
  auto* w = new EditorView(
      rich, kit.dispatch, [open = kit.openMenu, &rich](const QPoint& at) { open(rich, at); },
      parent);
  kit.bind(rich, w, {}, {});
  return w;
}

QWidget* makeMediaPlayer(vcl::TMediaPlayer& player, QWidget* parent, const WidgetKit& kit) {
  auto* w = new MediaBar(player, kit.dispatch, parent);
  kit.bind(player, w, {}, {});
  return w;
}

// What every list takes alike: clicks, the moving keys, typed letters and
// the menu it carries.
template <class List>
ListInput listInput(List& list, const WidgetKit& kit) {
  ListInput input;
  const auto run = kit.dispatch;
  input.click = [run, &list](int row) { run([&list, row] { list.userClick(row); }); };
  input.key = [run, &list](vcl::ListKey key, int page) {
    run([&list, key, page] { list.userKey(key, page); });
  };
  input.typed = [run, &list](const QString& typed) {
    // The text becomes a std::string inside the capture, so the dispatched closure holds its own
    // copy after the reference parameter is gone.
    run([&list, typed = typed.toStdString()] { list.userType(typed); });
  };
  input.popupMenu = [open = kit.openMenu, &list](const QPoint& at) { open(list, at); };
  return input;
}

// A virtual list view over a list's rows.
QWidget* listView(vcl::TControl& list, RowSource rows, int rowHeight, ListInput input,
                  const QColor& background, QWidget* parent, const WidgetKit& kit) {
  // The model starts without a parent and is then given the view as parent, so the view deletes
  // it.
  auto* model = new ComponentListModel(list, std::move(rows));
  auto* w = new ComponentListView(model, rowHeight, std::move(input), parent);
  model->setParent(w);
  setBackground(w, QPalette::Base, background);
  kit.bind(list, w, {}, {});
  return w;
}

QWidget* makeFileList(vcl::TFileListBox& files, QWidget* parent, const WidgetKit& kit) {
  RowSource rows = fileRows(files);
  ListInput input = listInput(files, kit);
  const auto run = kit.dispatch;
  input.ctrlClick = [run, &files](int row) { run([&files, row] { files.userCtrlClick(row); }); };
  // The double-clicked row is ignored, because userDblClick takes none.
  input.dblClick = [run, &files](int) { run([&files] { files.userDblClick(); }); };
  return listView(files, std::move(rows), 16, std::move(input), scrollBarColour(), parent, kit);
}

QWidget* makeDirectoryList(vcl::TDirectoryListBox& dir, QWidget* parent, const WidgetKit& kit) {
  RowSource rows = directoryRows(dir);
  ListInput input = listInput(dir, kit);
  const auto run = kit.dispatch;
  // In the directory list, a double-click opens the row that was clicked, while the Enter key
  // calls userEnter with no row.
  input.dblClick = [run, &dir](int row) { run([&dir, row] { dir.userOpen(row); }); };
  input.enter = [run, &dir] { run([&dir] { dir.userEnter(); }); };
  return listView(dir, std::move(rows), 16, std::move(input), scrollBarColour(), parent, kit);
}

QWidget* makeListBox(vcl::TListBox& list, QWidget* parent, const WidgetKit& kit) {
  RowSource rows;
  rows.count = [&list] { return list.Count(); };
  rows.text = [&list](int i) { return q(list.Item(i)); };
  // Only the row at ItemIndex shows as selected, so at most one row is selected at a time.
  rows.selected = [&list](int i) { return i == list.ItemIndex(); };
  rows.current = [&list] { return list.ItemIndex(); };
  ListInput input = listInput(list, kit);
  const auto run = kit.dispatch;
  input.dblClick = [run, &list](int) { run([&list] { list.userDblClick(); }); };
  return listView(list, std::move(rows), 13, std::move(input), buttonFaceColour(), parent, kit);
}

// A selector: a combo box whose entries and selection follow its control
// (`selection` names the property that moves the selection); the user's
// pick goes to `picked`.
QWidget* selector(vcl::TControl& control, vcl::Property selection,
                  std::function<void(QComboBox&)> showItems,
                  std::function<void(QComboBox&)> showSelection, std::function<void(int)> picked,
                  QWidget* parent, const WidgetKit& kit) {
  auto* w = new QComboBox(parent);
  setBackground(w, QPalette::Base, scrollBarColour());
  auto selected = [w, showSelection = std::move(showSelection)] {
    // Signals are blocked while the view rewrites the box itself, so only the user's own choices
    // reach the box's connections.
    const QSignalBlocker blocker(w);
    showSelection(*w);
  };
  auto items = [w, showItems = std::move(showItems), selected] {
    {
      const QSignalBlocker blocker(w);
      w->clear();
      showItems(*w);
    }
    // The selection is shown again after refilling, because clearing the box loses its current
    // index.
    selected();
  };
  items();
  // QComboBox emits activated only for the user's choice, never for setCurrentIndex, so the view's
  // own updates send nothing to the control.
  QObject::connect(w, &QComboBox::activated, w, std::move(picked));
  // If a handler left the control at its old value, the box, which already shows the user's pick,
  // returns to that value here.
  kit.afterEvents(selected);
  // A change of the selection property shows the selection again, and a reset of the rows refills
  // the box.
  kit.bind(control, w, on(selection, selected), items);
  return w;
}

QWidget* makeDriveSelector(vcl::TDriveComboBox& drive, QWidget* parent, const WidgetKit& kit) {
  auto showItems = [&drive](QComboBox& w) {
    for (int i = 0; i < static_cast<int>(drive.Items().size()); ++i)
      w.addItem(QIcon(driveGlyph(drive.TypeOf(i))), q(drive.Items()[static_cast<std::size_t>(i)]));
  };
  auto showSelection = [&drive](QComboBox& w) {
    for (int i = 0; i < w.count(); ++i) {
      // Each entry is checked, and setCurrentIndex runs on every match, so if several entries
      // match, the last one stays current.
      if (drive.LetterOf(i) == drive.Drive())
        w.setCurrentIndex(i);
    }
  };
  auto picked = [run = kit.dispatch, &drive](int index) {
    // The letter is read when the user picks, before the event is dispatched, and the closure
    // keeps it by value.
    run([&drive, letter = drive.LetterOf(index)] { drive.userSelect(letter); });
  };
  return selector(drive, vcl::Property::Drive, showItems, showSelection, picked, parent, kit);
}

QWidget* makeFilterSelector(vcl::TFilterComboBox& filter, QWidget* parent, const WidgetKit& kit) {
  auto showItems = [&filter](QComboBox& w) {
    for (const auto& entry : filter.Entries())
      w.addItem(q(entry.description));
  };
  // setCurrentIndex with -1 leaves the box with no current item.
  auto showSelection = [&filter](QComboBox& w) { w.setCurrentIndex(filter.ItemIndex()); };
  auto picked = [run = kit.dispatch, &filter](int index) {
    run([&filter, index] { filter.userSelect(index); });
  };
  return selector(filter, vcl::Property::ItemIndex, showItems, showSelection, picked, parent, kit);
}

// A plain container (the viewer panel).
QWidget* makePanel(vcl::TControl& control, QWidget* parent, const WidgetKit& kit) {
  // The fallback container is a raised, filled frame; no input is wired to it.
  auto* w = new QFrame(parent);
  w->setFrameStyle(QFrame::Panel | QFrame::Raised);
  w->setAutoFillBackground(true);
  kit.bind(control, w, {}, {});
  return w;
}

using Maker = QWidget* (*)(vcl::TControl&, QWidget*, const WidgetKit&);

template <class Kind, QWidget* (*make)(Kind&, QWidget*, const WidgetKit&)>
QWidget* ifKind(vcl::TControl& control, QWidget* parent, const WidgetKit& kit) {
  // A failed cast gives null, so makeWidget moves on to the next maker.
  auto* component = dynamic_cast<Kind*>(&control);
  return component != nullptr ? make(*component, parent, kit) : nullptr;
}

// The first maker whose kind the control is makes its widget: a kind that
// derives from another comes before it.
constexpr Maker kMakers[] = {
    ifKind<vcl::TLabel, makeLabel>,
    ifKind<vcl::TGroupBox, makeGroupBox>,
    ifKind<vcl::TButton, makeButton>,
    ifKind<vcl::TProgressBar, makeProgressBar>,
    ifKind<vcl::TImage, makeImage>,
    ifKind<vcl::TRichEdit, makeRichEdit>,
    ifKind<vcl::TMediaPlayer, makeMediaPlayer>,
    ifKind<vcl::TFileListBox, makeFileList>,
    ifKind<vcl::TDirectoryListBox, makeDirectoryList>,
    ifKind<vcl::TListBox, makeListBox>,
    ifKind<vcl::TDriveComboBox, makeDriveSelector>,
    ifKind<vcl::TFilterComboBox, makeFilterSelector>,
};

}  // namespace

QWidget* makeWidget(vcl::TControl& control, QWidget* parent, const WidgetKit& kit) {
  for (Maker make : kMakers) {
    if (QWidget* w = make(control, parent, kit))
      return w;
  }
  // Reached only when no maker matched; makePanel returns a new frame, so makeWidget always
  // returns a widget.
  return makePanel(control, parent, kit);
}

}  // namespace gui
