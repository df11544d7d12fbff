#include "command_units.h"

namespace trevn_game {

// This build of trevn-game reads no units yet: the world's unit readers come with the units
// group, and these answer through them then. Until then the unit commands answer 2.
bool command_units_readable(const WorldLayout&) {
    return false;
}

TrevnResult find_command_unit(const WorldLayout&, std::string_view, uint64_t, ResolvedUnit&) {
    return TREVN_ERROR_NOT_DECLARED;
}

RegimentList world_regiment_list(const WorldLayout&) {
    return {};
}

}  // namespace trevn_game
