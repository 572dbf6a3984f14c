// Option editors of the mods page: every value travels as text; an editor
// reports a change only once the player has finished it, and the change goes
// to the game side at once.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "launcher/core/media_ops.h"
#include "mod_values.h"
#include "launcher/core/mods_catalogue.h"
#include "mods_internal.h"
#include "mods_page.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

namespace {

struct IntegerEntry {
    int64_t edit = 0;
    std::string seen;
    bool loaded = false;
    bool typed = false;  // the field was typed in and not yet left
};

// Keyed by the UI id of each option's "##integer" field; lives as long as
// the program, so a value being stepped survives frames.
std::unordered_map<ImGuiID, IntegerEntry>& integer_entries() {
    static std::unordered_map<ImGuiID, IntegerEntry> entries;
    return entries;
}

// The text editors share one edit buffer, owned by the field being edited.
char g_text_buffer[128];
ImGuiID g_text_field = 0;
void label_and_field_start(const char* label) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(vui_ui_text(label));
    ImGui::SameLine(260);
    ImGui::SetNextItemWidth(230);
}

using ChoiceReader = std::function<bool(int index, ModOptionChoice* out)>;

// Draws one editor of any kind into `buffer`; true when a finished change
// is in it.
bool draw_editor(const ModOptionEntry* o, const ChoiceReader& read_choice, char* buffer, size_t size) {
    bool changed = false;
    switch (o->kind) {
        case MOD_OPTION_SWITCH: {
            bool ticked = std::strcmp(o->value, "true") == 0;
            std::string label = std::string(vui_ui_text(o->label)) + "###switch";
            if (ImGui::Checkbox(label.c_str(), &ticked)) {
                vui_copy_text(buffer, size, ticked ? "true" : "false");
                changed = true;
            }
            mods_probe_rect((std::string("switch ") + o->id).c_str());
            break;
        }
        case MOD_OPTION_CHOICE: {
            label_and_field_start(o->label);
            int count = vui_mod_clamp_count(o->choice_count);
            int match = -1;
            std::string preview = o->value;
            for (int i = 0; i < count && read_choice; ++i) {
                ModOptionChoice c{};
                if (!read_choice(i, &c)) continue;
                if (std::strcmp(c.value, o->value) == 0) {
                    match = i;
                    preview = c.label[0] ? c.label : c.value;
                    break;
                }
            }
            vui_probe(VUI_PROBE_TEXT, (std::string("preview ") + preview).c_str(), nullptr, true);
            bool open = vui_begin_combo("##choice", vui_ui_text(preview.c_str()));
            mods_probe_rect((std::string("choice ") + o->id).c_str());
            if (open) {
                for (int i = 0; i < count && read_choice; ++i) {
                    ModOptionChoice c{};
                    if (!read_choice(i, &c)) continue;
                    ImGui::PushID(i);
                    const char* shown = c.label[0] ? c.label : c.value;
                    if (ImGui::Selectable(vui_ui_text(shown), i == match)) {
                        vui_copy_text(buffer, size, c.value);
                        changed = true;
                    }
                    mods_probe_rect((std::string("item ") + shown).c_str());
                    if (i == match) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case MOD_OPTION_TEXT: changed = vui_draw_mod_text_option(o, buffer, size); break;
        default: changed = vui_draw_mod_integer_option(o, buffer, size); break;
    }
    return changed;
}

void help_tooltip(const ModOptionEntry* o) {
    if (!o->help[0] || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420);
    ImGui::TextUnformatted(vui_ui_text(o->help));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace

bool vui_draw_mod_integer_option(const ModOptionEntry* o, char* out, size_t out_size) {
    if (!o || !out || out_size == 0) return false;
    label_and_field_start(o->label);
    ImGuiID field = ImGui::GetID("##integer");
    IntegerEntry& e = integer_entries()[field];
    bool typing = ImGui::GetActiveID() == field;
    // Take the game side's value on first use and whenever it reports a
    // different one, but never under the player's fingers.
    if (!typing && (!e.loaded || e.seen != o->value)) {
        e.edit = vui_mod_int_initial(o->value, o->min, o->max);
        e.seen = o->value;
        e.loaded = true;
        e.typed = false;
    }
    int64_t step = vui_mod_int_step(o->step);
    bool changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.edit, &step, nullptr, "%lld");
    mods_probe_rect((std::string("integer ") + o->id).c_str());
    typing = ImGui::GetActiveID() == field;
    bool finished = false;
    if (changed && typing) e.typed = true;
    else if (changed) finished = true;  // a -/+ click
    if (e.typed && !typing) finished = true;  // the field was left after typing
    if (!finished) return false;
    e.typed = false;
    e.edit = vui_mod_int_snap(e.edit, o->min, o->max, o->step);
    std::snprintf(out, out_size, "%lld", static_cast<long long>(e.edit));
    e.seen = out;
    return true;
}

bool vui_draw_mod_text_option(const ModOptionEntry* o, char* out, size_t out_size) {
    if (!o || !out || out_size == 0) return false;
    label_and_field_start(o->label);
    ImGuiID field = ImGui::GetID("##text");
    // Only the field being edited works on the shared buffer; every other
    // one shows its own value from a copy, so drawing it cannot disturb the
    // text being typed elsewhere.
    char own[sizeof g_text_buffer];
    char* buffer = g_text_buffer;
    if (field != g_text_field) {
        vui_copy_text(own, sizeof own, o->value);
        buffer = own;
    }
    ImGui::InputText("##text", buffer, sizeof g_text_buffer);
    mods_probe_rect((std::string("text ") + o->id).c_str());
    if (ImGui::IsItemActivated()) {
        g_text_field = field;
        if (buffer != g_text_buffer) vui_copy_text(g_text_buffer, sizeof g_text_buffer, buffer);
    }
    // A field left because another one took focus gets its typed text back
    // from the UI library in this call, into whichever buffer it was handed.
    bool sent = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        vui_copy_text(out, out_size, buffer);
        sent = true;
    }
    if (ImGui::IsItemDeactivated() && g_text_field == field) g_text_field = 0;
    return sent;
}

void vui_draw_mod_choice_option(LauncherModel* m, const ModFeatureEntry* f, const ModOptionEntry* option) {
    if (!m || !m->mods || !f || !option) return;
    const ModsHook* h = m->mods;
    ModOptionEntry o = *option;
    vui_mod_sanitize(&o);
    ImGui::PushID(o.id);
    char buffer[128];
    vui_copy_text(buffer, sizeof buffer, o.value);
    bool disabled = o.disabled != 0;
    ChoiceReader reader;
    if (h->feature_option_choice) {
        reader = [h, f, &o](int index, ModOptionChoice* c) {
            ModOptionEntry arg = o;
            return vui_mod_read_feature_choice(h, f->package_id, f->id, &arg, index, c);
        };
    }
    if (disabled) ImGui::BeginDisabled();
    ImGui::BeginGroup();
    bool changed = draw_editor(&o, reader, buffer, sizeof buffer);
    ImGui::EndGroup();
    if (disabled) ImGui::EndDisabled();
    else help_tooltip(&o);
    if (changed && !disabled && h->set_feature_option) {
        ModOptionEntry arg = o;
        bool ok;
        try {
            ok = h->set_feature_option(h->user, f->package_id, f->id, &arg, buffer) != 0;
        } catch (...) {
            ok = false;  // a slot that throws counts as a failure
        }
        if (!ok) mods_report_error(m);
        mods_bios_recheck(m);
    }
    ImGui::PopID();
}

void vui_draw_mod_package_options(LauncherModel* m, const LauncherTheme* t, const ModPackageEntry* p) {
    if (!m || !m->mods || !t || !p) return;
    const ModsHook* h = m->mods;
    int count = vui_mod_clamp_count(p->option_count);
    std::string previous_group;
    for (int i = 0; i < count; ++i) {
        ModOptionEntry o;
        if (!vui_mod_read_package_option(h, p->id, i, &o)) continue;
        if (m->mod_search[0]) {
            ModPackageEntry copy = *p;
            vui_copy_text(copy.name, sizeof copy.name, o.label);
            vui_copy_text(copy.description, sizeof copy.description, (std::string(o.help) + " " + o.group).c_str());
            if (!vui_mod_package_matches_search(m->mod_search, copy)) continue;
        }
        if (previous_group != o.group) {
            ImGui::Spacing();
            vui_draw_text(t->accent, o.group[0] ? o.group : "General");
            ImGui::Separator();
        }
        previous_group = o.group;
        ImGui::PushID(o.id);
        char buffer[128];
        vui_copy_text(buffer, sizeof buffer, o.value);
        ChoiceReader reader;
        if (h->package_option_choice) {
            reader = [h, p, &o](int index, ModOptionChoice* c) {
                ModOptionEntry arg = o;
                return vui_mod_read_package_choice(h, p->id, &arg, index, c);
            };
        }
        // Package options are always editable.
        ImGui::BeginGroup();
        bool changed = draw_editor(&o, reader, buffer, sizeof buffer);
        ImGui::EndGroup();
        help_tooltip(&o);
        if (changed) {
            ModOptionEntry arg = o;
            bool ok = false;
            try {
                ok = h->set_package_option && h->set_package_option(h->user, p->id, &arg, buffer) != 0;
            } catch (...) {
                ok = false;
            }
            if (!ok) mods_report_error(m);
            mods_bios_recheck(m);
        }
        ImGui::PopID();
    }
}

void vui_mod_options_reset() {
    integer_entries().clear();
    g_text_field = 0;
    g_text_buffer[0] = 0;
}
