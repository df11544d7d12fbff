#pragma once
// The service trevn-map.modes version 1: its table and the functions behind the slots. Each
// may be called from any thread and answers a result; none throws.
#include <string>

#include "mode_registry.h"
#include "trevn/trevn_map.h"

namespace trevn_map {

const TrevnMapModesApi& modes_api();

TrevnResult register_mode(const TrevnMapModeInfo* info, TrevnMapMode** out);
TrevnResult set_colors(TrevnMapMode* mode, const uint32_t* colors, uint32_t count);
// The checks of set_colors against the session's province count, then the colours stored
// when the session generation is still `generation`.
TrevnResult store_checked_colours(ModeRecord& record, const uint32_t* colors, uint32_t count,
                                  uint64_t generation);
const char* mode_id_of_number(int32_t number);
TrevnMapMode* shown_mode();
const char* mode_id(TrevnMapMode* mode);
TrevnResult show_mode(TrevnMapMode* mode);

// The id a log line names for a registration record: "(null)" for a null record or id,
// "(unchecked)" when the record is too small to hold one or the id has no NUL within the
// longest id's 98 bytes; else the id.
std::string logged_mode_id(const TrevnMapModeInfo* info);

}  // namespace trevn_map
