// Short English texts for the error codes that platform calls return.
#pragma once

#include <string>

namespace qv::platform {

// "No space left on device" for ENOSPC; the same text in every locale, so that logs and
// tests do not change with the user's language. 0 gives "Success".
std::string ErrorText(int error);

}  // namespace qv::platform
