// The editor of the viewer panel: shows the model's text with its formatting
// runs and passes every edit and selection move to the model at once.
#pragma once

#include <QImage>
#include <QPlainTextEdit>
#include <QTextFormat>
#include <QTextObjectInterface>

#include <functional>
#include <memory>
#include <unordered_map>

#include "components/rich_edit.h"

namespace gui {

// Pictures inside formatted text, drawn where their character stands: PNG
// and JPEG ones at their size, others as a box.
class PictureObjects : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  using Picture = vcl::richtext::EmbeddedPicture;

  // The format of the character that stands for `picture`.
  QTextImageFormat formatOf(const std::shared_ptr<const Picture>& picture);
  // The text is shown anew: the pictures of the former one go.
  void clear();

  QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position,
                  const QTextFormat& format) override;

 private:
  struct Shown {
    std::shared_ptr<const Picture> picture;
    QImage image;
    bool decoded = false;
  };
  static constexpr int kPictureId = QTextFormat::UserProperty + 1;
  static constexpr qreal kBoxSide = 32;

  static int idOf(const QTextFormat& format);
  const QImage& imageOf(Shown& shown);

  std::unordered_map<int, Shown> shown_;
  int nextId_ = 1;
};

// A plain-text editor widget holds character formats too, and lays out only
// the lines it shows: a text of a million lines opens at once.
class RichEditView : public QPlainTextEdit, public vcl::ComponentObserver {
  Q_OBJECT

 public:
  // `dispatch` runs a user event through the application; `popupMenu` opens
  // the editor's menu at a screen position.
  RichEditView(vcl::TRichEdit& model, std::function<void(const std::function<void()>&)> dispatch,
               std::function<void(const QPoint&)> popupMenu, QWidget* parent = nullptr);
  ~RichEditView() override;

  void changed(vcl::TComponent& component, vcl::Property property) override;
  // Shows the model again after another view showed it, or lets go of its
  // copy of the text while another view shows it.
  void showModel() { showModelText(); }
  void release();
  // True while an edit made here is on its way to the model.
  bool editing() const { return applying_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void showModelText();
  void showModelSelection();
  void editedByUser(int position, int removed, int added);
  void showModelFormat(int position, int units);
  void selectionMovedByUser();

  vcl::TRichEdit& model_;
  std::function<void(const std::function<void()>&)> dispatch_;
  std::function<void(const QPoint&)> popupMenu_;
  bool applying_ = false;  // the view is being brought in line with the model
  PictureObjects pictures_;
  // How the edit the view is making joins the model's history.
  vcl::EditKind kind_ = vcl::EditKind::Step;
};

}  // namespace gui
