#include "file_kinds.h"

#include <gtest/gtest.h>

namespace model_reload {
namespace {

TEST(ClassifyFile, KindsFollowTheFolderAndTheExtensionInAnyCase) {
    struct Case {
        const char* path;
        std::optional<FileKind> kind;
    };
    const Case cases[] = {
        {"GFX/Models/A.DDS", FileKind::model_texture},
        {"gfx/models/ships/hull.tga", FileKind::model_texture},
        {"gfx/models/a.png", std::nullopt},
        {"gfx/a.dds", std::nullopt},
        {"gfx/models/ships/hull.mesh", FileKind::mesh},
        {"gfx/anything/x.MESH", FileKind::mesh},
        {"gfx/models/walk.anim", FileKind::animation},
        {"gfx/particles/smoke.dds", FileKind::particle_texture},
        {"gfx/particles/smoke.asset", FileKind::entity_file},
        {"gfx/entities/a.asset", FileKind::entity_file},
        {"gfx/entities/a.dds", std::nullopt},
        {"interface/x.gfx", FileKind::interface_gfx},
        {"Interface/Sub/X.GFX", FileKind::interface_gfx},
        {"interface/x.dds", std::nullopt},
        {"gfx/x.gfx", std::nullopt},
        {"map/x.mesh", std::nullopt},
        {"gfx/models/.dds", FileKind::model_texture},
        {"gfx/models", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_file(c.path), c.kind) << c.path;
}

TEST(ClassifyFile, EachKindHasItsStepWord) {
    const char* words[] = {"reloadtexture",   "mesh",          "reload anim",
                           "reload particle", "reload assets", "pdxmesh"};
    for (int type = 0; type < 6; ++type) EXPECT_EQ(step_label(type), words[type]);
    EXPECT_EQ(step_label(6), "");
    EXPECT_EQ(step_label(-1), "");
}

}  // namespace
}  // namespace model_reload
