// The den page: its tabs, the difficulties, the contracts, the settings and the den's purchases.
#include "game/shell/Boot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "engine/ui/CheckButton.h"
#include "engine/ui/GridContainer.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/DenCatalog.h"
#include "game/interface/ExpeditionJournal.h"
#include "game/interface/GraphicsPanel.h"
#include "game/interface/OceanUI.h"
#include "game/interface/ShoreBackdrop.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/shell/BootParts.h"

namespace tavrik {

using boot_parts::add_label;
using boot_parts::coins_of;
using boot_parts::fmt;
using boot_parts::set_font;
using boot_parts::setting_of;
using engine::Json;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::VBoxContainer;

namespace {

// A whole number of a real for display, with non-finite and huge values held.
long long whole(double v, bool floor_it = false) {
  // Converting a NaN, an infinity or a double beyond the integer's range is undefined behaviour,
  // so the first becomes 0 and large values are held at 9e15, well inside long long.
  if (!std::isfinite(v)) return 0;
  // Rounding suits percentages: 1.15 * 100.0 is stored as slightly under 115 and still prints 115.
  // Progress counts pass floor_it, so 4.9 shows as 4 and a target is not shown as met early.
  v = floor_it ? std::floor(v) : std::round(v);
  if (v > 9e15) return 9000000000000000LL;
  if (v < -9e15) return -9000000000000000LL;
  return static_cast<long long>(v);
}

// A button of the den's tab row and the like: fixed height, small font.
void tab_look(Button* b, int font, double height) {
  set_font(b, font);
  b->set_custom_minimum_size({0, height});
}

// The key ties a section together: _show_den compares the requested tab with it, and the tab
// button's node name is built from it. The heading titles the dialog, while the caption labels
// both the tab button and the picker entry.
struct DenSection {
  const char* key;
  const char* heading;
  const char* caption;
  const char* icon;
};

// The order here is the order of the tabs, and a row's position is also its index in the picker. A
// new row gets its tab and picker entry by itself, but its body stays empty until _show_den has a
// branch for the key.
constexpr DenSection DEN_SECTIONS[] = {
    {"forms", "THE ZIDUZ ADE", "Sharks", "shark"},
    {"upgrades", "TRAINING", "Training", "training"},
    {"gear", "GEAR LOCKER", "Gear", "gear"},
    {"difficulty", "CHOOSE YOUR CURRENT", "Difficulty", "stamina"},
    {"expedition", "EXPEDITION", "Expedition", "expedition"},
    {"missions", "CONTRACT BOARD", "Contracts", "contracts"},
    {"settings", "SETTINGS", "Settings", "settings"},
};

// The fallback is handed to setting_of along with the key, both when the switch is built and when
// a failed write puts it back.
struct ToggleRow {
  const char* caption;
  const char* key;
  bool fallback;
};

constexpr ToggleRow SETTING_TOGGLES[] = {
    {"Quick tips", "hints", true},
    {"Auto bite", "auto_bite", true},
    {"Ocean audio", "sound", true},
    {"Gentler effects", "reduced_effects", false},
};

}  // namespace

void Boot::_show_den(const std::string& tab, const std::string& message) {
  // A tab that matches no row leaves this null: the page then has the general heading, no tab
  // marked as current and no section content.
  const DenSection* section = nullptr;
  for (const DenSection& s : DEN_SECTIONS)
    if (tab == s.key) section = &s;
  const char* note = "";
  if (tab == "settings") note = "Graphics apply immediately on this device. Gentler effects stays independent.";
  else if (tab == "forms" || tab == "upgrades" || tab == "gear")
    note = "For your next new solo hunt. Continue keeps its saved loadout.";
  // _message closes the open dialog and resets _modal_wide and _modal_back, so both are set after
  // this call. Set before it, they would be lost.
  VBoxContainer* body = _message(section ? section->heading : "ZIDUZ ADE", note);
  _modal_wide = true;
  // Back from the den goes through _show_menu, which builds the menu again instead of only closing
  // the dialog.
  _modal_back = [this] {
    _close_help();
    _show_menu();
  };

  auto tabs = std::make_unique<engine::ui::FlowContainer>("DenTabs");
  tabs->add_theme_constant_override("h_separation", 6);
  tabs->add_theme_constant_override("v_separation", 6);
  _modal_tabs = _modal_chrome->add_child(std::move(tabs));
  // _message has already filled the column with header, scroll area and return button, so a new
  // child lands at the end. Moving the tabs to 1 and the picker to 2 gives header, tabs, picker,
  // scroll, return button.
  _modal_chrome->move_child(_modal_tabs, 1);
  auto picker = std::make_unique<engine::ui::OptionButton>("DenSection");
  picker->set_custom_minimum_size({0, 38});
  picker->add_theme_font_size_override("font_size", 15);
  _modal_sections = _modal_chrome->add_child(std::move(picker));
  _modal_chrome->move_child(_modal_sections, 2);
  int index = 0;
  for (const DenSection& s : DEN_SECTIONS) {
    _modal_sections->add_item(s.caption, index);
    // Comparing addresses is enough, because section points into this same table.
    const bool current = section == &s;
    if (current) _modal_sections->select(index);
    const std::string key = s.key;
    Button* b = OceanUI::action_button(
        s.icon, s.caption, [this, key] { _show_den(key); }, _modal_tabs, current);
    b->set_name("Tab_" + key);
    b->set_disabled(current);
    tab_look(b, 13, 40);
    ++index;
  }
  // Connected only after the loop, so the select call above cannot reach this handler and rebuild
  // the page while it is still being built.
  _modal_sections->item_selected.connect(this, [this](int i) {
    // The signed index is checked for being negative before the cast, since -1 as size_t would be
    // a huge number.
    if (i >= 0 && size_t(i) < std::size(DEN_SECTIONS)) {
      const std::string key = DEN_SECTIONS[i].key;
      // The rebuild frees the dialog that holds this picker, so it waits until the picker has
      // finished emitting.
      tree()->call_deferred(this, [this, key] { _show_den(key); });
    }
  });

  if (!message.empty()) OceanUI::badge(body, message, OceanUI::GOLD)->set_name("DenMessage");

  const double width = _page_width();
  // The catalogue pages get this one callback for their cards. It takes the command name, the item
  // key and the tab to come back to, and copies all three because the call runs later.
  auto action = [this](const std::string& m, const std::string& k, const std::string& t) {
    // Rebuilding the page frees the card whose button is pressing: do it after the press.
    tree()->call_deferred(this, [this, m, k, t] { _request_den_action(m, k, t); });
  };
  if (tab == "forms") {
    DenCatalog::forms(body, *profile, action, width);
  } else if (tab == "upgrades") {
    DenCatalog::upgrades(body, *profile, action, width);
  } else if (tab == "gear") {
    OceanUI::badge(body, "ONE EQUIPPED PERK \xC2\xB7 GUARDIAN TROPHIES ARE EARNED", OceanUI::TEAL);
    DenCatalog::gear(body, *profile, action, width);
  } else if (tab == "difficulty") {
    _build_difficulties(body, width);
  } else if (tab == "expedition") {
    // The journal gets a JSON copy of the status, so the two fields added below do not touch the
    // profile.
    Json data = profile->expedition_status().to_json();
    data["menu_mode"] = true;
    std::string tracked;
    // A choice made on shore wins over the saved run, even when its target is empty: that means
    // the route was cleared. This is why the request has its own flag and is not judged by the
    // string.
    if (pending_expedition_requested) {
      tracked = pending_expedition_target;
    } else if (const Json* run = engine::find_key(profile->state, "run")) {
      tracked = engine::text_or(*run, "tracked_target", "");
    }
    data["tracked"] = tracked;
    ExpeditionJournal::build(body, data, [this](const std::string& id) {
      tree()->call_deferred(this, [this, id] { _track_from_shore(id); });
    });
  } else if (tab == "missions") {
    _build_contracts(body, width);
  } else if (tab == "settings") {
    _build_settings(body);
  }
  // _message laid out the frame while its body was still bare, so the filled page needs a second
  // layout.
  _layout_ui();
}

void Boot::_build_difficulties(engine::Node* parent, double width) {
  engine::ui::GridContainer* grid = DenCatalog::grid(parent, width);
  // A profile with no stored difficulty counts as being on the default one, so that card shows as
  // selected.
  const std::string current = engine::text_or(profile->state, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  for (const DifficultyRow& d : VoyageContent::difficulties()) {
    // These values stand for every id not matched below, so a newly added difficulty appears as
    // EXPERT until it gets its own branch.
    Color tint = OceanUI::DANGER;
    const char* icon = "bite";
    const char* badge = "EXPERT";
    if (d.id == "slack_tide") {
      tint = OceanUI::TEAL;
      icon = "stamina";
      badge = "RELAXED";
    } else if (d.id == "breaker_run") {
      tint = OceanUI::GOLD;
      badge = "RECOMMENDED";
    }
    VBoxContainer* card = DenCatalog::card(grid, tint);
    // card() returns the inner column that takes the content; the name goes on the node around it.
    card->parent()->set_name("Difficulty_" + d.id);
    OceanUI::illustration(icon, tint, card, 86);
    add_label(card, d.name, 23, OceanUI::PAPER, LabelWrap::Words);
    OceanUI::badge(card, badge, tint);
    add_label(card, d.description, 14, OceanUI::MUTED, LabelWrap::Words);
    const std::pair<const char*, double> rows[] = {{"Hunger drain", d.hunger_multiplier},
                                                   {"Damage taken", d.damage_multiplier},
                                                   {"Mark rewards", d.reward_multiplier}};
    for (const auto& [label, value] : rows) {
      char buf[96];
      // The multiplier is shown as a percentage of normal: 0.75 reads 75% and 1.5 reads 150%.
      std::snprintf(buf, sizeof buf, "%s \xC2\xB7 %lld%%", label, whole(value * 100.0));
      OceanUI::badge(card, buf, tint);
    }
    const bool selected = d.id == current;
    const std::string id = d.id;
    Button* b = OceanUI::action_button(
        "dive", selected ? "Selected" : "Choose for next hunt",
        [this, id] { tree()->call_deferred(this, [this, id] { _den_action("set_difficulty", id, "difficulty"); }); },
        card, !selected);
    b->set_name("Choose_" + d.id);
    b->set_disabled(selected);
  }
}

void Boot::_build_contracts(engine::Node* parent, double width) {
  engine::ui::GridContainer* grid = DenCatalog::grid(parent, width);
  for (const MissionStatusRow& row : profile->mission_status()) {
    const bool active = row.active;
    VBoxContainer* card = DenCatalog::card(grid, active ? OceanUI::GOLD : OceanUI::TEAL);
    card->parent()->set_name("Contract_" + row.id);
    OceanUI::section_heading("contracts", row.title.empty() ? "Contract" : row.title, card);
    // Claimed is tested first, so a row that is both claimed and active reads COMPLETE; the tint
    // follows active alone.
    OceanUI::badge(card,
                   row.claimed ? "COMPLETE"
                   : active    ? "ACTIVE CONTRACT"
                               : "NEXT IN CHAIN",
                   active ? OceanUI::GOLD : OceanUI::MUTED);
    add_label(card, row.description, 14, OceanUI::MUTED, LabelWrap::Words);
    auto bar = OceanUI::meter(active ? OceanUI::GOLD : OceanUI::TEAL);
    bar->set_min(0);
    // The maximum is at least 1, so a target of 0 still leaves the bar a range to draw in.
    bar->set_max(std::max<double>(1.0, double(row.target)));
    // A progress that is not finite draws an empty bar, matching the 0 that whole() prints below.
    bar->set_value(std::isfinite(row.progress) ? row.progress : 0.0);
    bar->set_custom_minimum_size({110, 7});
    card->add_child(std::move(bar));
    OceanUI::badge(card,
                   fmt("%lld / %lld  \xC2\xB7  %lld MARKS", whole(row.progress, true),
                       static_cast<long long>(row.target), static_cast<long long>(row.reward)),
                   OceanUI::GOLD)
        ->set_name("ContractProgress");
  }
}

void Boot::_build_settings(VBoxContainer* body) {
  auto* panel = body->add_child(std::make_unique<GraphicsPanel>());
  // The panel reports each change here so that the water behind the menu follows it while the page
  // is open.
  panel->changed.connect(this, [this](const GraphicsPreferences& s) { _apply_menu_graphics(s); });
  OceanUI::section_heading("settings", "HUNT PREFERENCES", body);
  auto* grid = body->add_child(std::make_unique<engine::ui::GridContainer>("SettingToggles"));
  grid->set_columns(2);
  grid->set_h_size_flags(engine::ui::SizeExpandFill);
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  // A write that fails is shown under the switches; the profile has already
  // put the setting back, so the switch follows it.
  Label* failure = add_label(body, "", 14, OceanUI::DANGER, LabelWrap::Words);
  failure->set_name("SettingFailure");
  failure->hide();
  for (const ToggleRow& t : SETTING_TOGGLES) {
    auto toggle = std::make_unique<engine::ui::CheckButton>(t.caption, std::string("Toggle_") + t.key);
    toggle->set_h_size_flags(engine::ui::SizeExpandFill);
    // The switch starts from the stored setting without emitting, since showing a value is not a
    // change to save.
    toggle->set_pressed_no_signal(setting_of(*profile, t.key, t.fallback));
    auto* added = grid->add_child(std::move(toggle));
    // Copied for the handler, which runs long after the loop. The pointers in the row refer to
    // string literals and stay valid.
    const ToggleRow row = t;
    added->toggled.connect(this, [this, row, added, failure](bool on) {
      const ActionResult result = profile->set_setting(row.key, on);
      failure->set_text(result.ok ? std::string() : result.message);
      failure->set_visible(!result.ok);
      if (!result.ok) {
        // Putting the switch back must not emit: a normal set would call this handler again and
        // try another write.
        added->set_pressed_no_signal(setting_of(*profile, row.key, row.fallback));
        return;
      }
      // Reached only after a successful write. Of the four settings, this one alone changes
      // something already on screen, the menu's water. string_view compares the text; a bare == on
      // the pointers would compare addresses.
      if (std::string_view(row.key) == "reduced_effects" && menu_water) menu_water->set_shader_parameter("gentle", on);
    });
  }
  OceanUI::action_button(
      "help", "Controls & field notes", [this] { tree()->call_deferred(this, [this] { _show_help(); }); }, body)
      ->set_name("OpenFieldNotes");
}

void Boot::_apply_menu_graphics(const GraphicsPreferences& settings) {
  if (menu_water) menu_water->set_shader_parameter("detail_level", GraphicsSettings::profile(settings).water_detail);
}

void Boot::_request_den_action(const std::string& method, const std::string& key, const std::string& tab) {
  // True when the name does not start with "purchase_". Such commands cost nothing to confirm and
  // run at once; the rest go through the dialog below.
  if (method.rfind("purchase_", 0) != 0) {
    _den_action(method, key, tab);
    return;
  }
  Json status;
  if (method == "purchase_form") status = profile->form_status(key).to_json();
  else if (method == "purchase_upgrade") status = profile->upgrade_status(key).to_json();
  else if (method == "purchase_gear") status = profile->gear_status(key).to_json();
  else {
    _den_action(method, key, tab);  // the profile refuses what its table lacks
    return;
  }
  // A status without the "available" field counts as not available. The player then stays on the
  // same tab with the reason shown, and no dialog opens.
  if (!engine::bool_or(status, "available", false)) {
    _show_den(tab, engine::text_or(status, "reason", "This item is not available."));
    return;
  }
  const long long cost = engine::whole_or(status, "cost", 0);
  const bool upgrade = method == "purchase_upgrade";
  // Only upgrades have levels. Forms and gear carry -1, the same value _commit_purchase uses for
  // them.
  const long long level = upgrade ? engine::whole_or(status, "level", 0) : -1;
  VBoxContainer* body = _message("CONFIRM PURCHASE", "Available for your next new solo hunt.");
  // Set after _message, which clears it. Back now returns to the tab the purchase came from;
  // without this it would close the dialog altogether.
  _modal_back = [this, tab] { _show_den(tab); };
  const char* back = upgrade ? "TRAINING" : method == "purchase_gear" ? "GEAR" : "SHARKS";
  _modal_return_button->set_text(std::string("BACK TO ") + back);
  VBoxContainer* card = DenCatalog::card(body, OceanUI::GOLD);
  card->parent()->set_name("PurchaseCard");
  if (method == "purchase_form") {
    // The portrait shrinks when either side is short: 800 by 600 gets 116, while 1280 by 720 gets
    // 154.
    DenCatalog::portrait(card, key, _viewport().x < 850 || _viewport().y < 590 ? 116.0 : 154.0);
  } else {
    OceanUI::illustration(key, OceanUI::GOLD, card, 76);
  }
  add_label(card, engine::text_or(status, "name", key), 26, OceanUI::PAPER, LabelWrap::Words);
  add_label(card, engine::text_or(status, "description", ""), 15, OceanUI::MUTED, LabelWrap::Words);
  if (upgrade) OceanUI::badge(card, fmt("LEVEL %lld \xE2\x86\x92 %lld", level, level + 1), OceanUI::TEAL);
  // With 500 marks and a cost of 120 this reads 120 and 380 remaining.
  OceanUI::badge(card, fmt("%lld SHORE MARKS  \xC2\xB7  %lld REMAINING", cost, coins_of(*profile) - cost),
                 OceanUI::GOLD);
  // Built without a callback, because the handler needs a handle to the button itself, and that
  // exists only after this call.
  Button* confirm = OceanUI::action_button("coins", fmt("CONFIRM \xC2\xB7 %lld MARKS", cost), nullptr, card, true);
  confirm->set_name("ConfirmPurchase");
  engine::Handle<Button> handle(confirm);
  // The cost and level the player sees travel with the press, so _commit_purchase can compare them
  // with the account's state at that moment.
  confirm->pressed.connect(
      this, [this, method, key, tab, cost, level, handle] { _commit_purchase(method, key, tab, cost, level, handle); });
  _layout_ui();
  // _message left the focus on the close button; this moves it to the confirm button.
  confirm->grab_focus();
}

void Boot::_commit_purchase(const std::string& method, const std::string& key, const std::string& tab, int64_t cost,
                            int64_t level, engine::Handle<Button> confirm) {
  Button* button = confirm.get();
  // The handle yields null if the button is gone, and a disabled button has already been pressed;
  // either way there is nothing to do.
  if (!button || button->is_disabled()) return;
  button->set_disabled(true);  // a second press buys nothing
  // The status is read again because the account may have changed while the dialog was open. The
  // purchase goes on only if it still matches what was shown.
  Json status;
  if (method == "purchase_form") status = profile->form_status(key).to_json();
  else if (method == "purchase_upgrade") status = profile->upgrade_status(key).to_json();
  else if (method == "purchase_gear") status = profile->gear_status(key).to_json();
  const int64_t now_cost = engine::whole_or(status, "cost", 0);
  const int64_t now_level = engine::whole_or(status, "level", -1);
  // For forms and gear both sides become -1, so only the cost decides. For an upgrade shown at
  // level 2, a level that is now 3 stops the purchase even at an equal cost.
  const int64_t shown_level = method == "purchase_upgrade" ? level : -1;
  const int64_t compare_level = method == "purchase_upgrade" ? now_level : -1;
  // Whatever happens next rebuilds the dialog that holds the button: after the press.
  tree()->call_deferred(this, [=, this] {
    if (now_cost != cost || compare_level != shown_level) {
      // Asks again with fresh numbers: a new dialog, or the tab with a reason if the item is no
      // longer available. The notice is then added to whichever page that call built.
      _request_den_action(method, key, tab);
      if (_modal_body)
        add_label(_modal_body, "Your account changed. Review the updated price before confirming.", 14, OceanUI::GOLD,
                  LabelWrap::Words)
            ->set_name("PriceChanged");
      return;
    }
    _den_action(method, key, tab);
  });
}

void Boot::_den_action(const std::string& method, const std::string& key, const std::string& tab) {
  // Only the profile's own command table is ever reached by name.
  const ActionResult result = profile->call_command(method, key);
  // The page is rebuilt after the command has run, so its cards and the mark count in the header
  // show the new state.
  _show_den(tab, result.message.empty() ? "Saved" : result.message);
}

void Boot::_track_from_shore(const std::string& id) {
  // The choice is only held in the shell for now. _finish_load hands it to the next hunt that
  // loads and clears it; an empty id is passed on too and clears the route.
  pending_expedition_target = id;
  pending_expedition_requested = true;
  // The page is rebuilt from the profile; the player stays where they were
  // on it. The new page's extent is known after a layout pass.
  const double scroll = _modal_scroll ? _modal_scroll->scroll() : 0.0;
  _show_den("expedition", id.empty() ? "Route cleared." : "Route marked. Dive in or continue to follow it.");
  if (engine::ui::UiWindow* window = ui_window(); window && _modal_scroll) {
    window->layout_now();
    _modal_scroll->set_scroll(scroll);
  }
}

}  // namespace tavrik
