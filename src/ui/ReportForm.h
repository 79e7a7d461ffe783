// The report window model (first outline; the full inventory follows).
#pragma once

#include "form/Form.h"

namespace qv::ui {

class TReportForm1 : public form::Form {
 public:
  TReportForm1() : form::Form(QStringLiteral("TReportForm1")) {}
};

}  // namespace qv::ui
