/*
 * Shows and hides a window and runs its modal loop. ShowModal blocks in a local event loop that
 * SetModalResult ends; hiding and OnClose then follow in ShowModal, while closing a plain form
 * does both in Close. Controls are held by pointer, in order and by name.
 */
#include "form/Form.h"

#include <algorithm>

#include "form/Services.h"

namespace qv::form {

// Controls start visible; without this the first Show would return early and skip OnShow.
Form::Form(const QString& name) : Control(name, nullptr) { SetVisible(false); }

Form::~Form() {
  if (modal_loop_) modal_loop_->quit();
}

void Form::Register(Control* control) {
  controls_.push_back(control);
  by_name_.insert(control->Name(), control);
}

void Form::Unregister(Control* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  // A later control of the same name takes over the entry, so removing the earlier one must leave
  // it.
  if (by_name_.value(control->Name()) == control) by_name_.remove(control->Name());
}

void Form::Show() {
  if (Visible()) return;
  SetVisible(true);
  if (OnShow) OnShow();
}

void Form::Hide() {
  if (!Visible()) return;
  SetVisible(false);
  if (OnHide) OnHide();
}

ModalResult Form::ShowModal() {
  modal_result_ = ModalResult::None;
  QEventLoop loop;
  modal_loop_ = &loop;
  Show();
  Services::App().ModalStarted(*this);
  // OnShow may already have set a result; a quit before exec does not stop the loop, so entering
  // it could wait forever.
  if (modal_result_ == ModalResult::None) loop.exec();
  modal_loop_ = nullptr;
  Hide();
  if (OnClose) OnClose();
  return modal_result_;
}

void Form::SetModalResult(ModalResult result) {
  modal_result_ = result;
  if (result != ModalResult::None && modal_loop_) modal_loop_->quit();
}

void Form::Close() {
  if (modal_loop_) {
    SetModalResult(ModalResult::Cancel);
    return;
  }
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(can_close);
  if (!can_close) return;
  Hide();
  if (OnClose) OnClose();
}

void Form::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
}

void Form::SetMinSize(int width, int height) {
  if (width == min_width_ && height == min_height_) return;
  min_width_ = width;
  min_height_ = height;
  Changed();
}

void Form::SetState(WindowState state) {
  if (state_ == state) return;
  state_ = state;
  Changed();
}

void Form::BringToFront() { emit broughtToFront(); }

}  // namespace qv::form
