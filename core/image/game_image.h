#pragma once
#include <optional>
#include <string>

#include "core/formats/messages.h"
#include "core/image/image_reader.h"
#include "core/image/pe_image.h"

namespace trevn {

// The game executable as the core sees it.
struct GameImage {
    // Not owned; null when there is no image to read (checks that need it are skipped).
    ImageReader* reader = nullptr;
    std::optional<ImageSections> sections;
    std::string section_error;    // why the section table could not be read
    const char* build = nullptr;  // the known-builds table's id, or null
    i18n::Message unknown_reason = i18n::coded_message("build_unknown");
    std::string exe_name = "eu4.exe";
    std::string sha256;  // of the executable, when the builder has it
};

// Reads the section table through the reader and joins it with the build identity. Never
// fails: an unreadable section table leaves `sections` empty with the reason.
GameImage identify_game_image(ImageReader* reader, const char* build, i18n::Message unknown_reason);

}  // namespace trevn
