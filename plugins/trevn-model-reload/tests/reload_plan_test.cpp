/*
 * Calls plan_reload with hand-made changed files and stamps and compares the returned steps whole.
 * A step is written as its type number, path, mod index and file list. Some kinds of file get a
 * step each while others share one, and both the order of the steps and the spelling of their
 * paths must match. The stamps can hold files beyond the changed ones, which is how a test puts a
 * later mod's copy in front of a file.
 */
#include "reload_plan.h"

#include <gtest/gtest.h>

namespace model_reload {
namespace {

// The key is mod and path together, so one path in two mods keeps two stamps.
Stamps stamps_of(const std::vector<ChangedFile>& files) {
    Stamps stamps;
    for (const ChangedFile& file : files) stamps[{file.mod, file.path}] = {1, 1};
    return stamps;
}

TEST(PlanReload, NothingChangedGivesNoStep) {
    EXPECT_TRUE(plan_reload({}, {}).empty());
}

TEST(PlanReload, FileStepsTakeEachPathOnceIgnoringCase) {
    const std::vector<ChangedFile> changed = {{0, "gfx/models/A.mesh", FileKind::mesh},
                                              {1, "gfx/models/a.mesh", FileKind::mesh},
                                              {1, "gfx/models/b.mesh", FileKind::mesh}};
    // A.mesh and a.mesh fold into one step, which keeps the first spelling and its mod 0.
    const std::vector<Step> expected = {{1, "gfx/models/A.mesh", 0, {}},
                                        {1, "gfx/models/b.mesh", 1, {}}};
    EXPECT_EQ(plan_reload(changed, stamps_of(changed)), expected);
}

TEST(PlanReload, ListStepsHoldEveryFileOfTheirKindInOrder) {
    const std::vector<ChangedFile> changed = {{0, "gfx/models/a.anim", FileKind::animation},
                                              {1, "gfx/models/a.anim", FileKind::animation},
                                              {0, "gfx/models/b.anim", FileKind::animation}};
    // Nothing is folded here: a.anim stays twice because each entry names its own mod.
    const std::vector<Step> expected = {
        {2, "", 0, {{0, "gfx/models/a.anim"}, {1, "gfx/models/a.anim"}, {0, "gfx/models/b.anim"}}}};
    EXPECT_EQ(plan_reload(changed, stamps_of(changed)), expected);
}

TEST(PlanReload, AGfxFileShadowedByALaterModIsLeftToThatMod) {
    const std::vector<ChangedFile> first = {{0, "interface/Ships.gfx", FileKind::interface_gfx}};
    Stamps stamps = stamps_of(first);
    // This path differs, so it covers nothing; the copy in mod 2 does, despite its case.
    stamps[{1, "interface/other.gfx"}] = {1, 1};
    stamps[{2, "INTERFACE/ships.GFX"}] = {1, 1};
    EXPECT_TRUE(plan_reload(first, stamps).empty());

    const std::vector<ChangedFile> last = {{2, "INTERFACE/ships.GFX", FileKind::interface_gfx}};
    EXPECT_EQ(plan_reload(last, stamps), (std::vector<Step>{{5, "INTERFACE/ships.GFX", 2, {}}}));
}

TEST(PlanReload, EveryKindGivesItsStepsInTypeOrder) {
    const std::vector<ChangedFile> changed = {
        {0, "gfx/models/t.dds", FileKind::model_texture},
        {0, "gfx/models/m.mesh", FileKind::mesh},
        {0, "gfx/models/w.anim", FileKind::animation},
        {1, "gfx/particles/p.dds", FileKind::particle_texture},
        {0, "gfx/entities/a.asset", FileKind::entity_file},
        {1, "gfx/entities/b.asset", FileKind::entity_file},
        {0, "interface/x.gfx", FileKind::interface_gfx}};
    // Two asset files give a single step of type 4 with no file list. The mod of p.dds is kept
    // inside the list, while the step itself carries 0.
    const std::vector<Step> expected = {{0, "gfx/models/t.dds", 0, {}},
                                        {1, "gfx/models/m.mesh", 0, {}},
                                        {2, "", 0, {{0, "gfx/models/w.anim"}}},
                                        {3, "", 0, {{1, "gfx/particles/p.dds"}}},
                                        {4, "", 0, {}},
                                        {5, "interface/x.gfx", 0, {}}};
    EXPECT_EQ(plan_reload(changed, stamps_of(changed)), expected);
}

}  // namespace
}  // namespace model_reload
