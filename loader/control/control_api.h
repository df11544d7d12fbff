#pragma once
// The table of the control service trevn.control: 33 operations that plugins call by slot.
// Each slot reads the process's control state through its global pointer (answering as if
// nothing were there until start-up built it), keeps to the record size words the caller
// declared, and lets no exception out.
#include "trevn/trevn_control.h"

namespace trevn {

// The one constant table, for the service registry.
const TrevnControlApi* control_api_table();

}  // namespace trevn
