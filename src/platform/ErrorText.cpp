#include "platform/ErrorText.h"

#include <cstring>

namespace qv::platform {

std::string ErrorText(int error) {
  if (error == 0) return "Success";
  // strerrordesc_np gives the untranslated text, unlike strerror under a foreign locale.
  if (const char* text = strerrordesc_np(error)) return text;
  return "Error " + std::to_string(error);
}

}  // namespace qv::platform
