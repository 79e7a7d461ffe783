// A window of the model on the screen: a top-level widget laid out by a .ui file and
// bound to its form. The form's caption, bounds, visibility, modality, state and
// stay-on-top mark show in the window; closing the window by its frame goes to the
// form, which decides.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "form/Form.h"
#include "widgets/FormBinder.h"

namespace qv::widgets {

// How a window is placed and sized beyond what its form says.
struct WindowOptions {
  Qt::WindowFlags flags = Qt::Window;
  bool centred = false;    // always opens centred over its owner (the form's place is ignored)
  bool resizable = false;  // the user may resize it (otherwise it keeps its size)
  bool owned = true;       // a secondary window: it belongs to the window it opens from
};

// The window a secondary window opening now belongs to: the active window, or else the main
// window; null when neither is shown.
QWidget* OwnerWindowFor(const QWidget* window);
// Where a window of `size` stands centred over `owner`, kept on the owner's screen.
QPoint CentredOver(const QWidget& owner, const QSize& size);

class FormWindow : public QWidget {
  Q_OBJECT
 public:
  FormWindow(form::Form& model, const WindowOptions& options);
  ~FormWindow() override;

  // Builds the window from its .ui class and binds it.
  template <class Ui>
  static FormWindow* Create(form::Form& model, const WindowOptions& options) {
    auto* window = new FormWindow(model, options);
    Ui ui;
    ui.setupUi(window);
    window->Bind();
    return window;
  }

  form::Form* Model() const { return model_; }
  FormBinder& Binder() { return *binder_; }
  // Shows the form's state in the window.
  void Refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Bind();
  void ApplyBounds();
  // Placement as the window opens: over its owner when the form gives no place, and on top.
  void PlaceOnShow();
  // The form gives the window its place (otherwise it opens over its owner).
  bool Placed() const;

  QPointer<form::Form> model_;
  WindowOptions options_;
  FormBinder* binder_;
  QFont layout_font_;
  QSize layout_size_;
  bool updating_ = false;
  std::optional<QRect> applied_bounds_;
  QSize applied_min_;
};

}  // namespace qv::widgets
