// A window of the model on the screen: a top-level widget laid out by a .ui file and
// bound to its form. The form's caption, bounds, visibility, modality, state and
// stay-on-top mark show in the window; closing the window by its frame goes to the
// form, which decides.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "form/Form.h"
#include "widgets/FormBinder.h"

namespace qv::widgets {

// How a window is placed and sized beyond what its form says.
struct WindowOptions {
  Qt::WindowFlags flags = Qt::Window;
  bool centred = false;    // always centred on the screen (the form's position is ignored)
  bool resizable = false;  // the user may resize it (otherwise it keeps its size)
};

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

 private:
  void Bind();
  void ApplyBounds();

  QPointer<form::Form> model_;
  WindowOptions options_;
  FormBinder* binder_;
  QFont layout_font_;
  QSize layout_size_;
  bool updating_ = false;
  QRect applied_bounds_;
};

}  // namespace qv::widgets
