// A window of the model: it knows its controls by name, shows and hides, and runs
// modal loops on the event loop whether or not a view is attached.
#pragma once

#include <QEventLoop>
#include <QHash>
#include <vector>

#include "form/Buttons.h"
#include "form/Control.h"

namespace qv::form {

enum class WindowState { Normal, Minimized };

class Form : public Control {
  Q_OBJECT
 public:
  explicit Form(const QString& name);
  ~Form() override;

  // Controls in creation order, and by name.
  const std::vector<Control*>& Controls() const { return controls_; }
  Control* FindControl(const QString& name) const { return by_name_.value(name, nullptr); }

  void Show();
  void Hide();
  // Shows the form and runs a modal loop until a modal result is set; returns it.
  ModalResult ShowModal();
  bool Modal() const { return modal_loop_ != nullptr; }
  ModalResult GetModalResult() const { return modal_result_; }
  // Setting a result other than None ends the modal loop.
  void SetModalResult(ModalResult result);
  // Closing: a modal form ends with Cancel; a plain one asks OnCloseQuery, then hides.
  void Close();
  // The user closes the window with its frame button.
  void UserClose() { Close(); }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  WindowState State() const { return state_; }
  void SetState(WindowState state);
  // The smallest size the user may make a resizable window (0: no limit).
  int MinWidth() const { return min_width_; }
  int MinHeight() const { return min_height_; }
  void SetMinSize(int width, int height);
  bool Resizable() const { return resizable_; }
  void SetResizable(bool on) {
    if (resizable_ == on) return;
    resizable_ = on;
    Changed();
  }
  bool StayOnTop() const { return stay_on_top_; }
  void SetStayOnTop(bool on) { stay_on_top_ = on; }
  void BringToFront();

  // A key press that reaches the form first (key preview).
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool on) { key_preview_ = on; }

  std::function<void()> OnShow;
  std::function<void()> OnHide;
  std::function<void(bool& can_close)> OnCloseQuery;
  std::function<void()> OnClose;
  std::function<void()> OnActivate;

  // Called by the base class of every control.
  void Register(Control* control);
  void Unregister(Control* control);

 signals:
  void broughtToFront();

 private:
  std::vector<Control*> controls_;
  QHash<QString, Control*> by_name_;
  QEventLoop* modal_loop_ = nullptr;
  ModalResult modal_result_ = ModalResult::None;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  WindowState state_ = WindowState::Normal;
  int min_width_ = 0, min_height_ = 0;
  bool resizable_ = false;
  bool stay_on_top_ = false;
  bool key_preview_ = false;
};

}  // namespace qv::form
