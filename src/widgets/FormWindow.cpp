#include "widgets/FormWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include "widgets/KeyMap.h"
#include "widgets/Style.h"

namespace qv::widgets {

namespace {

// The program's main window, the owner of last resort.
QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> main;
  return main;
}

bool CanOwn(const QWidget* candidate, const QWidget* window) {
  return candidate && candidate != window && candidate->isVisible() && !candidate->isMinimized();
}

QRect ScreenRoom(const QPoint& at) {
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The top-left corner that keeps a window of `size` at `at` wholly on the screen, where it fits.
QPoint KeptOnScreen(const QPoint& at, const QSize& size) {
  const QRect room = ScreenRoom(at);
  if (room.isEmpty()) return at;
  const int x = std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width()));
  const int y = std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height()));
  return {x, y};
}

}  // namespace

QWidget* OwnerWindowFor(const QWidget* window) {
  if (QWidget* modal = QApplication::activeModalWidget(); CanOwn(modal, window)) return modal;
  if (QWidget* active = QApplication::activeWindow(); active && CanOwn(active->window(), window))
    return active->window();
  if (CanOwn(MainWindow(), window)) return MainWindow();
  return nullptr;
}

QPoint CentredOver(const QWidget& owner, const QSize& size) {
  const QRect frame = owner.frameGeometry();
  const QPoint at = frame.center() - QPoint(size.width() / 2, size.height() / 2);
  return KeptOnScreen(at, size);
}

FormWindow::FormWindow(form::Form& model, const WindowOptions& options)
    : QWidget(nullptr, options.flags),
      model_(&model),
      options_(options),
      binder_(new FormBinder(model, *this)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (!options.owned) MainWindow() = this;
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
      PlaceOnShow();
      show();
      raise();
      activateWindow();
      // Windows that stay on top stay above one that opens after them (the start-up
      // display over the main window), whether or not a window manager keeps them there.
      if (!model_->StayOnTop()) {
        for (QWidget* other : QApplication::topLevelWidgets()) {
          auto* form_window = qobject_cast<FormWindow*>(other);
          if (form_window && form_window != this && form_window->isVisible() &&
              form_window->Model() && form_window->Model()->StayOnTop())
            form_window->raise();
        }
      }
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
  const bool resizable = model_->Resizable() || options_.resizable;
  const QSize min(std::max(0, model_->MinWidth()), std::max(0, model_->MinHeight()));
  if (applied_bounds_ == bounds && applied_min_ == min) return;
  const bool moved = !applied_bounds_ || applied_bounds_->topLeft() != bounds.topLeft();
  applied_bounds_ = bounds;
  applied_min_ = min;
  // A form that gives no size keeps the size of its layout.
  const bool sized = bounds.width() > 0 && bounds.height() > 0;
  const QSize size = sized ? bounds.size() : layout_size_;
  if (resizable) {
    setMinimumSize(min);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size.expandedTo(min));
  } else {
    setFixedSize(size);
  }
  // A form that gives no place (or one at 0,0) opens over its owner (PlaceOnShow).
  if (moved && Placed())
    move(isVisible() ? bounds.topLeft() : KeptOnScreen(bounds.topLeft(), this->size()));
}

bool FormWindow::Placed() const {
  return model_ && !options_.centred && (model_->Left() != 0 || model_->Top() != 0);
}

void FormWindow::PlaceOnShow() {
  QWidget* owner = options_.owned ? OwnerWindowFor(this) : nullptr;
  if (owner) {
    // Kept above its owner by the window manager, and centred over it by us.
    winId();
    if (QWindow* handle = windowHandle(); handle && owner->windowHandle())
      handle->setTransientParent(owner->windowHandle());
  }
  if (Placed()) {
    move(KeptOnScreen(QPoint(model_->Left(), model_->Top()), size()));
  } else if (owner) {
    move(CentredOver(*owner, size()));
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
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

void FormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (updating_ || !model_ || !isVisible() || isMinimized()) return;
  if (!model_->Resizable() && !options_.resizable) return;
  // The user resized the window: the form keeps its new size (the settings store it).
  const QSize now = size();
  if (now == QSize(model_->Width(), model_->Height())) return;
  applied_bounds_ = QRect(model_->Left(), model_->Top(), now.width(), now.height());
  model_->SetBounds(model_->Left(), model_->Top(), now.width(), now.height());
}

}  // namespace qv::widgets
