#pragma once
// Why the loader could not write a plugin's values file (settings.toml), in the player's
// language. The loader answers a setting's change through trevn.control with its English text
// for its own log; the overlay recognises the shapes of that text and says the same sentence
// around the path and the Windows error in the player's language.
#include <string>
#include <string_view>

namespace overlay {

// The reason translated; a reason of another shape (a newer or older loader's, the TOML
// reader's own words inside it) is left as it is, so nothing the loader said is lost.
std::string settings_save_error(std::string_view reason);

}  // namespace overlay
