/*
 * Joins a caller-supplied build identity with the section table read through the reader, keeping a
 * failed read's reason beside them.
 */
#include "core/image/game_image.h"

namespace trevn {

GameImage identify_game_image(ImageReader* reader, const char* build,
                              i18n::Message unknown_reason) {
    GameImage image;
    image.reader = reader;
    image.sections = read_image_sections(reader, image.section_error);
    image.build = build;
    image.unknown_reason = std::move(unknown_reason);
    return image;
}

}  // namespace trevn
