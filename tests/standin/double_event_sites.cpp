// The game double's places for the wars, pending events, statistics and diplomacy that the
// game plugin declares as symbols: each holds its offsets as the displacements of its
// instructions (the objects in double_events.cpp use the same numbers). Exported as
// double_<symbol name>, as the places in double_sites.cpp.
asm(R"(
    .intel_syntax noprefix
    .text
    .p2align 4
    .globl double_war_list
double_war_list:
    {disp32} mov eax, dword ptr [rcx + 0x1E30]
    {disp32} mov eax, dword ptr [rcx + 0x1E3C]
    {disp32} mov eax, dword ptr [rcx + 0x28]
    ret

    .p2align 4
    .globl double_war_attacker
double_war_attacker:
    {disp32} mov eax, dword ptr [rcx + 0x150]
    ret

    .p2align 4
    .globl double_war_defender
double_war_defender:
    {disp32} mov eax, dword ptr [rcx + 0x158]
    ret

    .p2align 4
    .globl double_war_attackers
double_war_attackers:
    {disp32} mov eax, dword ptr [rcx + 0x48]
    {disp32} mov eax, dword ptr [rcx + 0x50]
    ret

    .p2align 4
    .globl double_war_defenders
double_war_defenders:
    {disp32} mov eax, dword ptr [rcx + 0x78]
    {disp32} mov eax, dword ptr [rcx + 0x80]
    ret

    .p2align 4
    .globl double_war_start
double_war_start:
    {disp32} mov eax, dword ptr [rcx + 0x128]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_pending_events
double_pending_events:
    {disp32} mov eax, dword ptr [rcx + 0x1EA0]
    {disp32} mov eax, dword ptr [rcx + 0x1EAC]
    {disp32} mov eax, dword ptr [rcx + 0x28]
    {disp32} mov eax, dword ptr [rcx + 0x24]
    ret

    .p2align 4
    .globl double_pending_entry
double_pending_entry:
    {disp32} mov eax, dword ptr [rcx + 0x18]
    {disp32} mov eax, dword ptr [rcx + 0x20]
    ret

    .p2align 4
    .globl double_pending_event
double_pending_event:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_event_scope_country
double_event_scope_country:
    {disp32} mov eax, dword ptr [rcx + 0x28]
    {disp32} mov eax, dword ptr [rcx + 0x2C]
    {disp32} mov eax, dword ptr [rcx + 0x44]
    {disp32} mov eax, dword ptr [rcx + 0x4B]
    ret

    .p2align 4
    .globl double_event_options
double_event_options:
    {disp32} mov eax, dword ptr [rcx + 0x790]
    {disp32} mov eax, dword ptr [rcx + 0x798]
    ret

    .p2align 4
    .globl double_event_hidden
double_event_hidden:
    {disp32} mov eax, dword ptr [rcx + 0xA61]
    ret

    .p2align 4
    .globl double_event_title
double_event_title:
    {disp32} mov eax, dword ptr [rcx + 0x7E0]
    ret

    .p2align 4
    .globl double_event_key
double_event_key:
    {disp32} mov eax, dword ptr [rcx + 0x20]
    ret

    .p2align 4
    .globl double_statistics_series
double_statistics_series:
    {disp32} mov eax, dword ptr [rcx + 0x18]
    {disp32} mov eax, dword ptr [rcx + 0x60]
    {disp32} mov eax, dword ptr [rcx + 0x78]
    ret

    .p2align 4
    .globl double_statistics_item
double_statistics_item:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_statistics_income
double_statistics_income:
    {disp32} mov eax, dword ptr [rcx + 0x1ED8]
    ret

    .p2align 4
    .globl double_statistics_score
double_statistics_score:
    {disp32} mov eax, dword ptr [rcx + 0x1F60]
    ret

    .p2align 4
    .globl double_statistics_nation_size
double_statistics_nation_size:
    {disp32} mov eax, dword ptr [rcx + 0x1FE8]
    ret

    .p2align 4
    .globl double_statistics_inflation
double_statistics_inflation:
    {disp32} mov eax, dword ptr [rcx + 0x2070]
    ret

    .p2align 4
    .globl double_opinion_cache
double_opinion_cache:
    {disp32} mov eax, dword ptr [rcx + 0x2380]
    {disp32} mov eax, dword ptr [rcx + 0x2388]
    ret

    .p2align 4
    .globl double_country_diplomacy
double_country_diplomacy:
    {disp32} mov eax, dword ptr [rcx + 0x14F8]
    ret

    .p2align 4
    .globl double_diplomacy_statuses
double_diplomacy_statuses:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x18]
    {disp32} mov eax, dword ptr [rcx + 0x1510]
    {disp32} mov eax, dword ptr [rcx + 0x48]
    ret

    .p2align 4
    .globl double_relation_start
double_relation_start:
    {disp32} mov eax, dword ptr [rcx + 0x20]
    {disp32} mov eax, dword ptr [rcx + 0x29C77F8]
    ret

    .p2align 4
    .globl double_relation_end
double_relation_end:
    {disp32} mov eax, dword ptr [rcx + 0x24]
    ret

    .p2align 4
    .globl double_status_cached_sum
double_status_cached_sum:
    {disp32} mov eax, dword ptr [rcx + 0x1A]
    ret

    .p2align 4
    .globl double_status_trust
double_status_trust:
    {disp32} mov eax, dword ptr [rcx + 0x1E]
    ret

    .p2align 4
    .globl double_status_favors
double_status_favors:
    {disp32} mov eax, dword ptr [rcx + 0x20]
    ret

    .p2align 4
    .globl double_status_truce
double_status_truce:
    {disp32} mov eax, dword ptr [rcx + 0x45]
    {disp32} mov eax, dword ptr [rcx + 0x1]
    ret

    .p2align 4
    .globl double_relations_alliance
double_relations_alliance:
    {disp32} mov eax, dword ptr [rcx + 0x80]
    {disp32} mov eax, dword ptr [rcx + 0x8C]
    ret

    .p2align 4
    .globl double_relations_marriage
double_relations_marriage:
    {disp32} mov eax, dword ptr [rcx + 0x68]
    {disp32} mov eax, dword ptr [rcx + 0x74]
    ret

    .p2align 4
    .globl double_relations_guarantee
double_relations_guarantee:
    {disp32} mov eax, dword ptr [rcx + 0x1A0]
    {disp32} mov eax, dword ptr [rcx + 0x1AC]
    ret

    .p2align 4
    .globl double_relations_military_access
double_relations_military_access:
    {disp32} mov eax, dword ptr [rcx + 0xB0]
    {disp32} mov eax, dword ptr [rcx + 0xBC]
    ret

    .p2align 4
    .globl double_relations_giving_military_access
double_relations_giving_military_access:
    {disp32} mov eax, dword ptr [rcx + 0xC8]
    {disp32} mov eax, dword ptr [rcx + 0xD4]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_relations_subsidies
double_relations_subsidies:
    {disp32} mov eax, dword ptr [rcx + 0x110]
    {disp32} mov eax, dword ptr [rcx + 0x11C]
    ret

    .p2align 4
    .globl double_relations_dependency
double_relations_dependency:
    {disp32} mov eax, dword ptr [rcx + 0x128]
    {disp32} mov eax, dword ptr [rcx + 0x134]
    ret

    .p2align 4
    .globl double_relations_warning
double_relations_warning:
    {disp32} mov eax, dword ptr [rcx + 0x1B8]
    {disp32} mov eax, dword ptr [rcx + 0x1C4]
    ret

    .p2align 4
    .globl double_subject_type
double_subject_type:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_country_rivals
double_country_rivals:
    {disp32} mov eax, dword ptr [rcx + 0x2248]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x28]
    ret

    .p2align 4
    .globl double_country_overlord
double_country_overlord:
    {disp32} mov eax, dword ptr [rcx + 0x18F0]
    ret

    .p2align 4
    .globl double_country_subjects
double_country_subjects:
    {disp32} mov eax, dword ptr [rcx + 0x1A18]
    ret

    .section .drectve
    .ascii " -export:double_war_list"
    .ascii " -export:double_war_attacker"
    .ascii " -export:double_war_defender"
    .ascii " -export:double_war_attackers"
    .ascii " -export:double_war_defenders"
    .ascii " -export:double_war_start"
    .ascii " -export:double_pending_events"
    .ascii " -export:double_pending_entry"
    .ascii " -export:double_pending_event"
    .ascii " -export:double_event_scope_country"
    .ascii " -export:double_event_options"
    .ascii " -export:double_event_hidden"
    .ascii " -export:double_event_title"
    .ascii " -export:double_event_key"
    .ascii " -export:double_statistics_series"
    .ascii " -export:double_statistics_item"
    .ascii " -export:double_statistics_income"
    .ascii " -export:double_statistics_score"
    .ascii " -export:double_statistics_nation_size"
    .ascii " -export:double_statistics_inflation"
    .ascii " -export:double_opinion_cache"
    .ascii " -export:double_country_diplomacy"
    .ascii " -export:double_diplomacy_statuses"
    .ascii " -export:double_relation_start"
    .ascii " -export:double_relation_end"
    .ascii " -export:double_status_cached_sum"
    .ascii " -export:double_status_trust"
    .ascii " -export:double_status_favors"
    .ascii " -export:double_status_truce"
    .ascii " -export:double_relations_alliance"
    .ascii " -export:double_relations_marriage"
    .ascii " -export:double_relations_guarantee"
    .ascii " -export:double_relations_military_access"
    .ascii " -export:double_relations_giving_military_access"
    .ascii " -export:double_relations_subsidies"
    .ascii " -export:double_relations_dependency"
    .ascii " -export:double_relations_warning"
    .ascii " -export:double_subject_type"
    .ascii " -export:double_country_rivals"
    .ascii " -export:double_country_overlord"
    .ascii " -export:double_country_subjects"

    .text
    .att_syntax prefix
)");
