#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// One wanted end state of a list in trevn.toml: the item is in the list (add) or is not.
// An edit that finds the list already so changes nothing and is no error.
struct ListEdit {
    std::string list;
    std::string item;
    bool add = true;
};

// A plugin id, a full stop and a module id.
bool is_module_key(std::string_view text);
// Whether an item may stand in the given list: a plugin id in disabled_plugins, a module key
// in the two module lists, either in the two allow lists.
bool is_valid_list_item(std::string_view list, std::string_view item);

// Applies the edits in order to the file and writes the result, through a ".tmp" sibling,
// when it differs from the file. The whole read-modify-write runs under the file's
// cross-process lock. False: nothing was written and error says why.
bool edit_trevn_toml(const std::filesystem::path& path, const std::vector<ListEdit>& edits,
                     std::string& error);

// One edit on a whole file's text, changing only the item's bytes (and a comma or a line
// around it); none with error set when the edit cannot be made exactly.
std::optional<std::string> edit_toml_list(std::string_view text, std::string_view list,
                                          std::string_view item, bool add, std::string& error);

bool disable_plugin_next_start(const std::filesystem::path& path, std::string_view plugin_id,
                               std::string& error);

// The edits that give a module the wanted switch at the next start, given its declared
// default, leaving a module at its default out of both module lists where possible.
std::vector<ListEdit> set_module_switches(std::string_view module_key, bool on, bool default_on);

// A top-level element of an array as it stands in the text: bytes [begin, end).
struct ListItemSpan {
    size_t begin = 0;
    size_t end = 0;
};

// The top-level elements of an array and the positions of its top-level commas.
struct ListItemScan {
    std::vector<ListItemSpan> items;
    std::vector<size_t> commas;
};

// Scans the array whose opening bracket stands at open_bracket.
ListItemScan scan_list_items(std::string_view text, size_t open_bracket);

// The text without the elements at the given indexes, in one pass. Each element takes one
// comma with it (the one after it; the one before it when no kept element and no trailing
// comma follows), and the blanks between them, but never a comment: with a comment between
// the two, the comma goes on its own. A line that held nothing but what was removed goes
// whole.
std::string remove_list_items_text(std::string_view text, const ListItemScan& scan,
                                   const std::vector<size_t>& indexes);
// The same for one element.
std::string remove_list_item_text(std::string_view text, const ListItemScan& scan, size_t index);

}  // namespace trevn
