#pragma once
#include "core/formats/manifest.h"
#include "core/formats/messages.h"

namespace trevn {

// entry_missing with the manifest's entry as written when nothing of that name exists in the
// manifest's folder (a file, a folder or a link all count as there); empty otherwise.
i18n::Message check_entry_file(const Manifest& manifest);

}  // namespace trevn
