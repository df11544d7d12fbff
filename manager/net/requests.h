#pragma once

namespace trevn::net {

// Ends every open network request and accepts no new one, so that tasks blocked in a
// request return with an error. Called once at exit.
void abort_all_requests();

}  // namespace trevn::net
