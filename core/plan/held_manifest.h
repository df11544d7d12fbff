#pragma once
#include "core/formats/manifest.h"
#include "core/plan/held_folder.h"

namespace trevn {

// Reads plugin.toml through a held folder, so the manifest is the one that was fingerprinted;
// named symbols and settings files must be held too.
ManifestResult load_manifest(const HeldFolder& folder);

}  // namespace trevn
