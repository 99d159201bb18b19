#include "gui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

#include "gui/editor_view.h"
#include "gui/glyphs.h"
#include "gui/list_views.h"
#include "gui/media_bar.h"
#include "gui/menus.h"
#include "gui/style.h"
#include "platform/busy.h"

namespace gui {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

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

void setBackground(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// Rows of a directory list: the drive root, the folders on the way down, the
// current folder (all open), then its subfolders (closed), one level deeper.
RowSource directoryRows(const vcl::TDirectoryListBox& dir) {
  auto currentRow = [&dir] {
    const std::string& d = dir.Directory();
    const int slashes = static_cast<int>(std::count(d.begin(), d.end(), '\\'));
    return slashes - (!d.empty() && d.back() == '\\' ? 1 : 0);
  };
  RowSource rows;
  rows.count = [&dir] { return dir.Count(); };
  rows.text = [&dir](int i) {
    const std::string& path = dir.Items()[static_cast<std::size_t>(i)];
    if (i == 0)
      return q(path).toLower();
    return q(path.substr(path.rfind('\\') + 1));
  };
  rows.glyph = [currentRow](int i) { return folderGlyph(i <= currentRow()); };
  rows.indent = [currentRow](int i) { return std::min(i, currentRow() + 1); };
  rows.selected = [&dir](int i) { return i == dir.ItemIndex(); };
  rows.current = [&dir] { return dir.ItemIndex(); };
  return rows;
}

RowSource fileRows(const vcl::TFileListBox& list) {
  RowSource rows;
  rows.count = [&list] { return list.Count(); };
  rows.text = [&list](int i) { return q(list.Items()[static_cast<std::size_t>(i)]); };
  rows.glyph = [&list](int i) {
    const std::string& name = list.Items()[static_cast<std::size_t>(i)];
    const bool folder = name.size() > 1 && name.front() == '[' && name.back() == ']';
    return folder ? folderGlyph(false) : fileGlyph();
  };
  rows.selected = [&list](int i) { return list.Selected(i); };
  rows.current = [&list] { return list.ItemIndex(); };
  return rows;
}

RowSource basketRows(const vcl::TListBox& list) {
  RowSource rows;
  rows.count = [&list] { return list.Count(); };
  rows.text = [&list](int i) { return q(list.Item(i)); };
  rows.selected = [&list](int i) { return i == list.ItemIndex(); };
  rows.current = [&list] { return list.ItemIndex(); };
  return rows;
}

QPixmap toPixmap(const vcl::Picture& picture) {
  if (picture.empty())
    return {};
  QImage image(picture.width, picture.height, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width,
                picture.width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
  }
  return QPixmap::fromImage(image);
}

}  // namespace

int captionWidth(const QPushButton& button) {
  const QString caption = button.text().remove(QLatin1Char('&'));
  int width = button.fontMetrics().horizontalAdvance(caption) +
              2 * button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
  if (!button.icon().isNull())
    width += button.iconSize().width() + 4;
  return width;
}

// Keeps one widget in step with its control: place, visibility, and what the
// control's kind adds (captions, positions, rows of a selector).
class MainWindow::Binding : public vcl::ComponentObserver {
 public:
  Binding(vcl::TControl& control, QWidget* widget, std::function<void(std::string_view)> onProperty,
          std::function<void()> onRows)
      : control_(control),
        widget_(widget),
        onProperty_(std::move(onProperty)),
        onRows_(std::move(onRows)) {
    place();
    widget_->setVisible(control_.Visible());
    control_.addObserver(this);
  }
  ~Binding() override { control_.removeObserver(this); }

  void propertyChanged(vcl::TComponent&, std::string_view property) override {
    if (property == "Left" || property == "Top" || property == "Width" || property == "Height") {
      place();
    } else if (property == "Visible") {
      widget_->setVisible(control_.Visible());
    } else if (onProperty_) {
      onProperty_(property);
      if (property == "Caption" || property == "AutoSize")
        place();
    }
  }
  void rowsReset(vcl::TComponent&) override {
    if (onRows_)
      onRows_();
  }

 private:
  // Zero or negative computed sizes show as an empty widget; an auto-sized
  // label is as wide as its caption.
  void place() {
    int width = std::max(0, control_.Width());
    if (auto* label = dynamic_cast<vcl::TLabel*>(&control_); label && label->AutoSize())
      width = widget_->sizeHint().width();
    widget_->setGeometry(control_.Left(), control_.Top(), width, std::max(0, control_.Height()));
    showWholeCaptionIfCut();
  }

  // A caption wider than its box is shown whole in a tooltip.
  void showWholeCaptionIfCut() {
    bool cut = false;
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(widget_); label && label->pixmap().isNull()) {
      caption = label->text();
      cut = label->fontMetrics().horizontalAdvance(caption) > label->contentsRect().width();
    } else if (auto* button = qobject_cast<QPushButton*>(widget_)) {
      caption = button->text().remove(QLatin1Char('&'));
      cut = captionWidth(*button) > button->width();
    } else {
      return;
    }
    widget_->setToolTip(cut ? caption : QString());
  }

  vcl::TControl& control_;
  QWidget* widget_;
  std::function<void(std::string_view)> onProperty_;
  std::function<void()> onRows_;
};

MainWindow::MainWindow(TForm1& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(q(form_.Caption()));
  setWindowIcon(appIcon());
  setFont(designFont());
  setAutoFillBackground(true);
  setBackground(this, QPalette::Window, scrollBarColour());
  widgets_[&form_] = this;
  for (vcl::TControl* control : form_.Controls()) {
    QWidget* parentWidget = this;
    if (auto it = widgets_.find(control->Parent()); it != widgets_.end()) {
      parentWidget = it->second;
    }
    QWidget* widget = makeWidget(*control, parentWidget);
    widget->setObjectName(q(control->Name()));
    widgets_[control] = widget;
  }
  form_.addObserver(this);
  form_.OnClose = [this](vcl::TObject*) {
    if (!closing_)
      close();
  };
  applyFormSize();
  // Long work below the window beats now and then: the window paints.
  formerBusy_ = platform::setBusyHandler([this] { keepPainting(); });
}

MainWindow::~MainWindow() {
  platform::setBusyHandler(std::move(formerBusy_));
  form_.OnClose = nullptr;
  form_.removeObserver(this);
  bindings_.clear();
}

QWidget* MainWindow::widgetFor(const vcl::TComponent& component) const {
  auto it = widgets_.find(&component);
  return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::bind(vcl::TControl& control, QWidget* widget,
                      std::function<void(std::string_view)> onProperty,
                      std::function<void()> onRows) {
  bindings_.push_back(
      std::make_unique<Binding>(control, widget, std::move(onProperty), std::move(onRows)));
}

void MainWindow::dispatch(const std::function<void()>& event) {
  if (pumping_) {
    waiting_.push_back(event);
    return;
  }
  if (depth_++ == 0) {
    commandClock_.start();
    sincePaint_.start();
  }
  form_.App().Dispatch(event);
  afterEvent();
  if (--depth_ == 0)
    endCommand();
}

void MainWindow::endCommand() {
  for (auto [widget, bar] : staleBars_)
    widget->setValue(bar->Position());
  staleBars_.clear();
  if (busyCursor_) {
    QGuiApplication::restoreOverrideCursor();
    busyCursor_ = false;
  }
  // What came meanwhile, in its order, each as an event of its own.
  std::vector<std::function<void()>> waiting;
  waiting.swap(waiting_);
  for (const auto& event : waiting)
    dispatch(event);
}

void MainWindow::keepPainting() {
  if (depth_ == 0 || pumping_ || sincePaint_.elapsed() < kPaintIntervalMs)
    return;
  if (!busyCursor_) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    busyCursor_ = true;
  }
  // Input and timers stay queued; window-system events such as exposures and
  // the widgets' pending updates are handled, so the window is drawn again.
  pumping_ = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  pumping_ = false;
  sincePaint_.start();
}

void MainWindow::progressed(QProgressBar* widget, const vcl::TProgressBar& bar) {
  if (depth_ == 0) {
    widget->setValue(bar.Position());
    return;
  }
  const QScreen* screen = this->screen();
  const double rate = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
  if (!sinceBar_.isValid() || sinceBar_.elapsed() >= static_cast<qint64>(1000 / rate)) {
    // QProgressBar draws at once when the change shows.
    widget->setValue(bar.Position());
    sinceBar_.start();
  } else if (std::find(staleBars_.begin(), staleBars_.end(), std::pair{widget, &bar}) ==
             staleBars_.end()) {
    staleBars_.emplace_back(widget, &bar);
  }
  keepPainting();
}

void MainWindow::afterEvent() {
  for (const auto& resync : resyncs_)
    resync();
}

void MainWindow::openMenuOf(const vcl::TControl& control, const QPoint& globalPos) {
  for (vcl::TPopupMenu* menu : form_.Menus()) {
    if (menu->PopupComponent() != &control)
      continue;
    if (vcl::TMenuItem* item = popUp(*menu, globalPos, this)) {
      dispatch([item] { item->Click(); });
    }
    return;
  }
}

QWidget* MainWindow::makeWidget(vcl::TControl& control, QWidget* parent) {
  auto menuOpener = [this, &control](const QPoint& pos) { openMenuOf(control, pos); };
  auto dispatcher = [this](const std::function<void()>& event) { dispatch(event); };

  if (auto* label = dynamic_cast<vcl::TLabel*>(&control)) {
    auto* w = new QLabel(q(label->Caption()), parent);
    w->setTextFormat(Qt::PlainText);
    w->setAlignment(alignmentOf(*label));
    bind(control, w, [w, label](std::string_view p) {
      if (p == "Caption")
        w->setText(q(label->Caption()));
      else if (p == "Alignment")
        w->setAlignment(alignmentOf(*label));
    });
    return w;
  }
  if (auto* group = dynamic_cast<vcl::TGroupBox*>(&control)) {
    auto* w = new QGroupBox(q(group->Caption()), parent);
    // Opaque, so that it covers what lies under it (the basket count label).
    w->setAutoFillBackground(true);
    bind(control, w, [w, group](std::string_view p) {
      if (p == "Caption")
        w->setTitle(q(group->Caption()));
    });
    return w;
  }
  if (auto* button = dynamic_cast<vcl::TButton*>(&control)) {
    auto* w = new QPushButton(q(button->Caption()), parent);
    w->setAutoDefault(false);
    if (auto* bit = dynamic_cast<vcl::TBitBtn*>(button);
        bit != nullptr && bit->Kind() == vcl::TBitBtnKind::bkClose) {
      w->setIcon(QIcon(closePicture()));
    }
    connect(w, &QPushButton::clicked, this,
            [this, button] { dispatch([button] { button->userClick(); }); });
    bind(control, w, [w, button](std::string_view p) {
      if (p == "Caption")
        w->setText(q(button->Caption()));
    });
    return w;
  }
  if (auto* bar = dynamic_cast<vcl::TProgressBar*>(&control)) {
    auto* w = new QProgressBar(parent);
    w->setTextVisible(false);
    w->setRange(bar->Min(), bar->Max());
    w->setValue(bar->Position());
    bind(control, w, [this, w, bar](std::string_view p) {
      if (p == "Min" || p == "Max")
        w->setRange(bar->Min(), bar->Max());
      if (p == "Position")
        progressed(w, *bar);
    });
    return w;
  }
  if (auto* image = dynamic_cast<vcl::TImage*>(&control)) {
    auto* w = new QLabel(parent);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setPixmap(toPixmap(image->GetPicture()));
    bind(control, w, [w, image](std::string_view p) {
      if (p == "Picture")
        w->setPixmap(toPixmap(image->GetPicture()));
    });
    return w;
  }
  if (auto* rich = dynamic_cast<vcl::TRichEdit*>(&control)) {
    auto* w = new EditorView(*rich, dispatcher, menuOpener, parent);
    bind(control, w);
    return w;
  }
  if (auto* player = dynamic_cast<vcl::TMediaPlayer*>(&control)) {
    auto* w = new MediaBar(*player, dispatcher, parent);
    bind(control, w);
    return w;
  }
  if (auto* files = dynamic_cast<vcl::TFileListBox*>(&control)) {
    auto* model = new ComponentListModel(*files, fileRows(*files), this);
    ListInput input;
    input.click = [this, files](int row) { dispatch([files, row] { files->userClick(row); }); };
    input.ctrlClick = [this, files](int row) {
      dispatch([files, row] { files->userCtrlClick(row); });
    };
    input.dblClick = [this, files](int) { dispatch([files] { files->userDblClick(); }); };
    input.key = [this, files](vcl::ListKey key, int page) {
      dispatch([files, key, page] { files->userKey(key, page); });
    };
    input.typed = [this, files](const QString& typed) {
      dispatch([files, typed = typed.toStdString()] { files->userType(typed); });
    };
    input.popupMenu = menuOpener;
    auto* w = new ComponentListView(model, 16, std::move(input), parent);
    setBackground(w, QPalette::Base, scrollBarColour());
    bind(control, w);
    return w;
  }
  if (auto* dir = dynamic_cast<vcl::TDirectoryListBox*>(&control)) {
    auto* model = new ComponentListModel(*dir, directoryRows(*dir), this);
    ListInput input;
    input.click = [this, dir](int row) { dispatch([dir, row] { dir->userClick(row); }); };
    input.dblClick = [this, dir](int row) { dispatch([dir, row] { dir->userOpen(row); }); };
    input.key = [this, dir](vcl::ListKey key, int page) {
      dispatch([dir, key, page] { dir->userKey(key, page); });
    };
    input.typed = [this, dir](const QString& typed) {
      dispatch([dir, typed = typed.toStdString()] { dir->userType(typed); });
    };
    input.enter = [this, dir] { dispatch([dir] { dir->userOpen(dir->ItemIndex()); }); };
    input.popupMenu = menuOpener;
    auto* w = new ComponentListView(model, 16, std::move(input), parent);
    setBackground(w, QPalette::Base, scrollBarColour());
    bind(control, w);
    return w;
  }
  if (auto* list = dynamic_cast<vcl::TListBox*>(&control)) {
    auto* model = new ComponentListModel(*list, basketRows(*list), this);
    ListInput input;
    input.click = [this, list](int row) { dispatch([list, row] { list->userClick(row); }); };
    input.dblClick = [this, list](int) { dispatch([list] { list->userDblClick(); }); };
    input.key = [this, list](vcl::ListKey key, int page) {
      dispatch([list, key, page] { list->userKey(key, page); });
    };
    input.typed = [this, list](const QString& typed) {
      dispatch([list, typed = typed.toStdString()] { list->userType(typed); });
    };
    input.popupMenu = menuOpener;
    auto* w = new ComponentListView(model, 13, std::move(input), parent);
    setBackground(w, QPalette::Base, buttonFaceColour());
    bind(control, w);
    return w;
  }
  if (auto* drive = dynamic_cast<vcl::TDriveComboBox*>(&control)) {
    auto* w = new QComboBox(parent);
    setBackground(w, QPalette::Base, scrollBarColour());
    auto showSelected = [w, drive] {
      const QSignalBlocker blocker(w);
      for (int i = 0; i < w->count(); ++i) {
        if (w->itemData(i).toChar() == QLatin1Char(drive->Drive()))
          w->setCurrentIndex(i);
      }
    };
    auto showItems = [this, w, drive, showSelected] {
      const QSignalBlocker blocker(w);
      w->clear();
      for (const std::string& text : drive->Items()) {
        const char letter = text.empty() ? 'c' : text[0];
        const platform::Drive* d = form_.Fs().drives().find(letter);
        const QPixmap glyph = driveGlyph(d != nullptr ? d->type : platform::DriveType::Fixed);
        w->addItem(QIcon(glyph), q(text), QChar(QLatin1Char(letter)));
      }
      showSelected();
    };
    showItems();
    connect(w, &QComboBox::activated, this, [this, w, drive](int index) {
      const char letter = static_cast<char>(w->itemData(index).toChar().toLatin1());
      dispatch([drive, letter] { drive->userSelect(letter); });
    });
    resyncs_.push_back(showSelected);
    bind(
        control, w,
        [showSelected](std::string_view p) {
          if (p == "Drive")
            showSelected();
        },
        showItems);
    return w;
  }
  if (auto* filter = dynamic_cast<vcl::TFilterComboBox*>(&control)) {
    auto* w = new QComboBox(parent);
    setBackground(w, QPalette::Base, scrollBarColour());
    auto showSelected = [w, filter] {
      const QSignalBlocker blocker(w);
      w->setCurrentIndex(filter->ItemIndex());
    };
    auto showItems = [w, filter, showSelected] {
      const QSignalBlocker blocker(w);
      w->clear();
      for (const auto& entry : filter->Entries())
        w->addItem(q(entry.description));
      showSelected();
    };
    showItems();
    connect(w, &QComboBox::activated, this, [this, filter](int index) {
      dispatch([filter, index] { filter->userSelect(index); });
    });
    resyncs_.push_back(showSelected);
    bind(
        control, w,
        [showSelected](std::string_view p) {
          if (p == "ItemIndex")
            showSelected();
        },
        showItems);
    return w;
  }
  // A plain container (the viewer panel).
  auto* w = new QFrame(parent);
  w->setFrameStyle(QFrame::Panel | QFrame::Raised);
  w->setAutoFillBackground(true);
  bind(control, w);
  return w;
}

void MainWindow::applyFormSize() {
  const QSize client(std::max(0, form_.ClientWidth()), std::max(0, form_.ClientHeight()));
  if (size() != client)
    resize(client);
}

void MainWindow::propertyChanged(vcl::TComponent&, std::string_view property) {
  if (property == "Width" || property == "Height" || property == "Frame") {
    applyFormSize();
  } else if (property == "Caption") {
    setWindowTitle(q(form_.Caption()));
  }
}

void MainWindow::showCentred() {
  applyFormSize();
  centre();
  show();
}

void MainWindow::centre() {
  // A top-level widget's position is its frame's: centre the outer size,
  // which is the client area alone where no frame is drawn.
  const QSize outer = unframed_ ? size() : QSize(form_.Width(), form_.Height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The model's window has its frame around this client area.
  const int outerWidth = width() + form_.FrameWidth();
  const int outerHeight = height() + form_.FrameHeight();
  if (outerWidth != form_.Width() || outerHeight != form_.Height()) {
    dispatch([this, outerWidth, outerHeight] { form_.userResize(outerWidth, outerHeight); });
  }
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowActivate:
    case QEvent::WindowStateChange:
      adoptFrame();
      break;
    default:
      break;
  }
  return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window manager decorates the window around the time it is exposed;
  // look once that event has been handled.
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    exposed_ = true;
    QMetaObject::invokeMethod(this, &MainWindow::adoptFrame, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::adoptFrame() {
  if (!isVisible())
    return;
  if (QWindow* handle = windowHandle(); handle != nullptr && !watchingHandle_) {
    handle->installEventFilter(this);
    watchingHandle_ = true;
  }
  // Without a window manager there is no frame: the model keeps its own.
  const int frameWidth = frameGeometry().width() - geometry().width();
  const int frameHeight = frameGeometry().height() - geometry().height();
  if (frameWidth < 0 || frameHeight < 0 || (frameWidth == 0 && frameHeight == 0)) {
    // Shown and still without a frame: no window manager draws one.
    if (exposed_ && !framed_ && !unframed_) {
      unframed_ = true;
      centre();
    }
    return;
  }
  unframed_ = false;
  if (frameWidth != form_.FrameWidth() || frameHeight != form_.FrameHeight()) {
    dispatch([this, frameWidth, frameHeight] { form_.SetFrame(frameWidth, frameHeight); });
    // The first frame known: the window is centred with it.
    if (!framed_)
      centre();
  }
  framed_ = true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (pumping_) {
    // Asked to close in the middle of a command: once it has ended.
    event->ignore();
    waiting_.push_back([this] { close(); });
    return;
  }
  closing_ = true;
  if (!form_.Closed())
    dispatch([this] { form_.Close(); });
  event->accept();
}

}  // namespace gui
