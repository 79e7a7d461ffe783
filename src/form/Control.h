// The base of every control of our window model. A control is plain state with
// handlers: views observe its `changed` signal, a user's action in a view calls one
// of the User* methods, and the program sets state through the setters, which run
// the same handlers a user's action runs.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace qv::form {

// Key codes the handlers look at (the classic virtual-key numbers).
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyDelete = 46;
inline constexpr int kKeyV = 'V';

enum ShiftFlag : int { kShiftNone = 0, kShift = 1, kAlt = 2, kCtrl = 4 };
using ShiftState = int;

enum class MouseButton { Left, Right, Middle };

enum class Color { Default, Black, Red, Blue, Green, Gray, Maroon, Navy, White };

struct Font {
  QString family;
  int size = 0;  // points; 0 means the view's default
  bool bold = false;
  bool italic = false;
  Color color = Color::Default;
  bool operator==(const Font&) const = default;
};

class Form;

class Control : public QObject {
  Q_OBJECT
 public:
  explicit Control(const QString& name, Form* owner = nullptr);
  ~Control() override;

  QString Name() const { return objectName(); }
  Form* Owner() const { return owner_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  QString Hint() const { return hint_; }
  void SetHint(const QString& hint);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  Font GetFont() const { return font_; }
  void SetFont(const Font& font);
  Color FontColor() const { return font_.color; }
  void SetFontColor(Color color);
  bool Focused() const { return focused_; }
  void SetFocused(bool on);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Handlers shared by many kinds. Key handlers may change the key (0 swallows it).
  std::function<void(int& key, ShiftState shift)> OnKeyDown;
  std::function<void(int& key, ShiftState shift)> OnKeyUp;
  std::function<void(MouseButton button, ShiftState shift, int x, int y)> OnMouseUp;
  std::function<void(MouseButton button, ShiftState shift, int x, int y)> OnMouseDown;
  std::function<void(ShiftState shift, int x, int y)> OnMouseMove;
  std::function<void()> OnDblClick;
  std::function<void()> OnEnter;
  std::function<void()> OnExit;

  // What a view calls when the user acts. A disabled control ignores the user.
  void UserKeyDown(int& key, ShiftState shift = kShiftNone);
  void UserKeyUp(int& key, ShiftState shift = kShiftNone);
  void UserMouseUp(MouseButton button, ShiftState shift = kShiftNone, int x = 0, int y = 0);
  void UserMouseDown(MouseButton button, ShiftState shift = kShiftNone, int x = 0, int y = 0);
  void UserMouseMove(ShiftState shift = kShiftNone, int x = 0, int y = 0);
  void UserDblClick();
  void UserFocus(bool on);

 signals:
  // Any state change; a view re-reads the control's state.
  void changed();

 protected:
  void Changed() { emit changed(); }

 private:
  Form* owner_ = nullptr;
  bool enabled_ = true;
  bool visible_ = true;
  bool focused_ = false;
  int tag_ = 0;
  QString hint_;
  QString caption_;
  Font font_;
};

}  // namespace qv::form
