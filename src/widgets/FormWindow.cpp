#include "widgets/FormWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "widgets/KeyMap.h"
#include "widgets/Style.h"

namespace qv::widgets {

FormWindow::FormWindow(form::Form& model, const WindowOptions& options)
    : QWidget(nullptr, options.flags),
      model_(&model),
      options_(options),
      binder_(new FormBinder(model, *this)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
}

FormWindow::~FormWindow() = default;

void FormWindow::Bind() {
  layout_size_ = size();
  layout_font_ = font();
  binder_->BindAll();
  connect(model_.data(), &form::Control::changed, this, &FormWindow::Refresh);
  connect(model_.data(), &form::Form::broughtToFront, this, [this] {
    if (!isVisible()) return;
    raise();
    activateWindow();
  });
  // The window goes with its form.
  connect(model_.data(), &QObject::destroyed, this, [this] {
    hide();
    deleteLater();
  });
  Refresh();
}

void FormWindow::Refresh() {
  if (!model_ || updating_) return;
  updating_ = true;
  if (windowTitle() != model_->Caption()) setWindowTitle(model_->Caption());
  // The form's font is the font of every control that does not name its own.
  const QFont form_font = ToQFont(model_->GetFont(), layout_font_);
  if (font() != form_font) setFont(form_font);
  ApplyBounds();
  if (!isVisible()) {
    // Modality and the stay-on-top mark can change only while the window is hidden.
    const Qt::WindowModality modality = model_->Modal() ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != modality) setWindowModality(modality);
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != model_->StayOnTop()) {
      setWindowFlag(Qt::WindowStaysOnTopHint, model_->StayOnTop());
    }
  }
  setEnabled(model_->Enabled());
  const bool minimized = model_->State() == form::WindowState::Minimized;
  if (model_->Visible() && !isVisible()) {
    if (minimized) {
      showMinimized();
    } else {
      show();
      raise();
      activateWindow();
    }
  } else if (!model_->Visible() && isVisible()) {
    hide();
  } else if (isVisible() && minimized != isMinimized()) {
    if (minimized) {
      showMinimized();
    } else {
      showNormal();
    }
  }
  updating_ = false;
}

void FormWindow::ApplyBounds() {
  const QRect bounds(model_->Left(), model_->Top(), model_->Width(), model_->Height());
  if (bounds == applied_bounds_) return;
  applied_bounds_ = bounds;
  // A form that gives no size keeps the size of its layout; one that gives no place
  // opens centred.
  const bool sized = bounds.width() > 0 && bounds.height() > 0;
  const bool placed = !options_.centred && bounds != QRect();
  const QSize size = sized ? bounds.size() : layout_size_;
  if (model_->Resizable() || options_.resizable) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size);
  } else {
    setFixedSize(size);
  }
  if (placed) {
    move(bounds.topLeft());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
  }
}

void FormWindow::closeEvent(QCloseEvent* event) {
  if (!model_ || !model_->Visible()) {
    event->accept();
    return;
  }
  model_->UserClose();
  if (model_ && model_->Visible()) {
    event->ignore();
  } else {
    event->accept();
  }
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc that no control took press the default or cancel button.
  const int key = ModelKey(event->key());
  if (key != 0 && binder_->DialogKey(key)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FormWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || updating_ || !model_) return;
  // The user minimized or restored the window from its frame.
  model_->SetState(isMinimized() ? form::WindowState::Minimized : form::WindowState::Normal);
}

void FormWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (updating_ || !model_ || !isVisible() || isMinimized() || options_.centred) return;
  // The user moved the window: the form keeps its new place (the settings store it).
  const QPoint at = pos();
  if (at == QPoint(model_->Left(), model_->Top())) return;
  applied_bounds_ = QRect(at, QSize(model_->Width(), model_->Height()));
  model_->SetBounds(at.x(), at.y(), model_->Width(), model_->Height());
}

}  // namespace qv::widgets
