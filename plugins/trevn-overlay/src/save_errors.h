#pragma once
// Why the loader could not save an edit the player made in the game (trevn.toml, trust.toml, a
// plugin's values file settings.toml), in the player's language. The loader answers an edit
// through trevn.control with its English text, which the logs keep; the overlay recognises the
// shapes of that text and says the same sentence around the path and the Windows error in the
// player's language when it shows it.
#include <optional>
#include <string>
#include <string_view>

namespace overlay {

// A file, named by its whole path, that the loader could not lock, open, read, write, make,
// replace or remove, in the player's language; none for a text of another shape.
std::optional<std::string> file_save_error(std::string_view reason);

// Why a plugin's values file was not written, translated; a reason of another shape (a newer
// or older loader's, the TOML reader's own words inside it) is left as it is, so nothing the
// loader said is lost.
std::string settings_save_error(std::string_view reason);

}  // namespace overlay
