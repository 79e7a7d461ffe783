/*
 * Builds the suffix that failure lines append, its leading blank included.
 */
#include "engine/RunReport.h"

#include "platform/ErrorText.h"

namespace qv::engine {

QString Reason(int error) {
  if (error == 0) return {};
  return QStringLiteral(" (") + QString::fromStdString(platform::ErrorText(error)) + u')';
}

}  // namespace qv::engine
