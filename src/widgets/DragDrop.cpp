/*
 * Lets the user drag from one list to another by watching the lists' viewports with event filters.
 * DragStarter turns a left press and a long enough move into a QDrag that carries only the
 * control's name. DropTarget turns that name back into a control through the main form, asks
 * FileListDragOver whether to accept it, and queues the drop for TargetFileListDragDrop. Both
 * kinds of filter are children of the viewport they watch and go with it.
 */
#include "widgets/DragDrop.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include "ui/MainSyncForm.h"
#include "widgets/FormWindow.h"

namespace qv::widgets {

namespace {

// Each name serves twice: it finds the Qt scroll area in the window and, carried by the drag,
// finds the model control in the main form.
const char* const kDragSources[] = {"SourceFileList", "DirectoryListBox1"};
const char* const kDropLists[] = {"SourceFileList", "TargetFileList"};
constexpr auto kDropTarget = "TargetFileList";

// A scroll area receives its mouse and drag events on the viewport, so the filters go there. Null
// when the window has no such area.
QWidget* Viewport(FormWindow& window, const char* name) {
  auto* area = window.findChild<QAbstractScrollArea*>(QString::fromLatin1(name));
  return area ? area->viewport() : nullptr;
}

// Starts a drag when the left button moves far enough on a drag source.
class DragStarter : public QObject {
 public:
  DragStarter(QWidget& viewport, QString control) : QObject(&viewport), control_(control) {
    viewport.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only mouse events are cast: the viewport also sees paint, resize and other events that
    // are no QMouseEvent.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseMove) {
      return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
      case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) pressed_at_ = mouse->position().toPoint();
        // Pressing any other button disarms a drag that the left button had armed.
        armed_ = mouse->button() == Qt::LeftButton;
        return false;
      case QEvent::MouseButtonRelease:
        armed_ = false;
        return false;
      case QEvent::MouseMove:
        if (!armed_ || !(mouse->buttons() & Qt::LeftButton)) return false;
        // The distance is the sum of both axes. With a start distance of 10, a press at (20, 20)
        // and a move to (26, 24) gives 6 + 4 = 10, which starts the drag; (25, 24) gives 9 and
        // does not.
        if ((mouse->position().toPoint() - pressed_at_).manhattanLength() <
            QApplication::startDragDistance()) {
          return false;
        }
        // Start returns only when the drag is over, so the press is used up first and cannot start
        // a second drag. Returning true then keeps this move from the list itself.
        armed_ = false;
        Start(static_cast<QWidget*>(watched));
        return true;
      default:
        return false;
    }
  }

 private:
  void Start(QWidget* source) {
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kDraggedControlMime), control_.toUtf8());
    // The drag takes ownership of the data, and Qt deletes the drag object when it is done, so
    // neither is deleted here.
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

  QString control_;
  QPoint pressed_at_;
  bool armed_ = false;
};

// Shows the accept state over a file list and hands a drop on the target list over.
class DropTarget : public QObject {
 public:
  DropTarget(QWidget& viewport, ui::TMainSyncForm& main, bool takes_drop)
      : QObject(&viewport), main_(&main), takes_drop_(takes_drop) {
    viewport.setAcceptDrops(true);
    viewport.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast fits both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        form::Control* source = Source(drag->mimeData());
        if (main_ && source && main_->FileListDragOver(source)) {
          drag->acceptProposedAction();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        form::Control* source = Source(drop->mimeData());
        drop->acceptProposedAction();
        // A drop on the source list does nothing. The transfer runs after the drag has
        // ended, so the dragging side is not held while it works.
        if (takes_drop_ && main_ && source) {
          // The control may be destroyed before the queued call runs; the pointer then reads null
          // and the drop is dropped. The call is also discarded if this filter goes first.
          QPointer<form::Control> dragged(source);
          QMetaObject::invokeMethod(
              this,
              [this, dragged] {
                if (main_ && dragged) main_->TargetFileListDragDrop(dragged);
              },
              Qt::QueuedConnection);
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // Null for a drag without this MIME type, such as files from a file manager, which makes the
  // lists refuse it.
  form::Control* Source(const QMimeData* data) const {
    if (!main_ || !data || !data->hasFormat(QString::fromLatin1(kDraggedControlMime))) {
      return nullptr;
    }
    return main_->FindControl(
        QString::fromUtf8(data->data(QString::fromLatin1(kDraggedControlMime))));
  }

  QPointer<ui::TMainSyncForm> main_;
  bool takes_drop_;
};

}  // namespace

void InstallDragAndDrop(ui::TMainSyncForm& main, FormWindow& window) {
  for (const char* name : kDragSources) {
    if (QWidget* viewport = Viewport(window, name)) new DragStarter(*viewport, name);
  }
  for (const char* name : kDropLists) {
    if (QWidget* viewport = Viewport(window, name)) {
      // Both file lists show the accept state, but only the one named by kDropTarget acts on a
      // drop.
      new DropTarget(*viewport, main, QLatin1String(name) == QLatin1String(kDropTarget));
    }
  }
}

}  // namespace qv::widgets
