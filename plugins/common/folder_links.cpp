/*
 * Checks the attribute first, since the tag field means something only for a reparse point.
 */
#include "plugins/common/folder_links.h"

#include <windows.h>

namespace trevn::kit {

bool is_link_entry(std::uint32_t attributes, std::uint32_t reparse_tag) noexcept {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    return reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag);
}

}  // namespace trevn::kit
