// Declares a control member named after itself, owned by the enclosing form.
#pragma once

#include <QString>

#define QV_CONTROL(Kind, Name) ::qv::form::Kind Name{QStringLiteral(#Name), this}
#define QV_RADIO(Name, Group) ::qv::form::RadioButton Name{QStringLiteral(#Name), this, &Group}
