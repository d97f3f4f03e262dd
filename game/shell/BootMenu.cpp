// The shore menu and the layout of the menu and the dialog frame.
#include "game/shell/Boot.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "engine/ui/ColorRect.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/DenCatalog.h"
#include "game/interface/DenPortrait.h"
#include "game/interface/OceanOrnament.h"
#include "game/interface/OceanUI.h"
#include "game/interface/ShoreBackdrop.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/shell/BootParts.h"

namespace tavrik {

using boot_parts::add_label;
using boot_parts::coins_of;
using boot_parts::fmt;
using boot_parts::full_rect;
using boot_parts::set_font;
using boot_parts::setting_of;
using engine::Json;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::VBoxContainer;

namespace {

// Walks the tree below root depth first and calls fn on each node with that name. Root itself is
// not tested, and the walk goes on beneath a match, so nested matches are visited too. A null root
// does nothing, which lets _layout_ui pass a dialog body that may not exist.
template <class F>
void for_each_named(engine::Node* root, std::string_view name, F&& fn) {
  if (!root) return;
  for (const auto& child : root->children()) {
    if (child->name() == name) fn(child.get());
    for_each_named(child.get(), name, fn);
  }
}

// Compares before writing because _layout_ui calls this on every pass: an unconditional write
// could change minimum sizes and queue yet another pass. A null control is ignored.
void set_separation(Control* c, int value) {
  if (c && c->get_theme_constant("separation") != value) c->add_theme_constant_override("separation", value);
}

}  // namespace

// ---------------------------------------------------------------------------------
// the shore menu

Vec2 Boot::_viewport() const {
  // The window's canvas comes first. With no window, or while either side of its canvas is zero,
  // the control's own size is used, and then a fixed 1280 x 720, so the layout arithmetic never
  // starts from an empty view.
  if (engine::ui::UiWindow* w = ui_window()) {
    const Vec2 s = w->canvas_size();
    if (s.x > 0 && s.y > 0) return s;
  }
  return size().x > 0 && size().y > 0 ? size() : Vec2{1280, 720};
}

// Leaves 16 units free on each side up to a cap of 1160: a view 1280 wide gives 1160, one 800 wide
// gives 768.
double Boot::_page_width() const { return std::min(1160.0, _viewport().x - 32.0); }

// The message is stored before _layout_ui runs, since that pass reads it to decide whether the
// long line or the compact button shows. An empty message hides both.
void Boot::_set_save_issue(const std::string& message) {
  _menu_error_message = message;
  if (error_label) error_label->set_text(message);
  if (_compact_error) _compact_error->set_tooltip_text(message);
  _layout_ui();
}

void Boot::_show_save_issue() { _message("SAVE ISSUE", _menu_error_message); }

// Builds the whole menu anew from the profile, so marks, selected form, difficulty and the
// continue row match the save at the moment of the call. Children added later are drawn above
// earlier ones, which makes the numbered order below matter.
void Boot::_build_menu() {
  if (menu) {
    Control* old = menu;
    // Cleared before the old tree is given up, because _layout_ui takes a non-null menu as
    // permission to touch the menu's widgets.
    menu = nullptr;
    old->queue_free();
  }
  help = nullptr;
  // Both lists hold plain pointers into the old tree. Left filled, they would make the next layout
  // pass resize buttons that are going away, and the new buttons would be appended after them.
  _menu_buttons.clear();
  _menu_link_buttons.clear();
  // Replaces whatever _set_save_issue stored earlier: after a rebuild only the profile's own last
  // error is shown.
  _menu_error_message = profile->last_error;

  auto root = std::make_unique<Control>("ShoreMenu");
  full_rect(root.get());
  root->set_mouse_filter(engine::ui::MouseFilter::Pass);
  menu = add_child(std::move(root));

  // 1. The water backdrop.
  auto water = std::make_unique<ShoreBackdrop>("MenuWater");
  full_rect(water.get());
  menu_water = menu->add_child(std::move(water));
  menu_water->set_shader_parameter("depth", 0.23f);
  menu_water->set_shader_parameter("travel", glm::vec2(140.0f, -28.0f));
  menu_water->set_shader_parameter("view_span", glm::vec2(80.0f, 45.0f));
  // A profile without a settings object counts as wanting full effects.
  menu_water->set_shader_parameter("gentle", setting_of(*profile, "reduced_effects", false));
  menu_water->set_shader_parameter("detail_level", GraphicsSettings::profile().water_detail);
  // 2. The wash.
  auto* wash =
      menu->add_child(std::make_unique<engine::ui::ColorRect>(Color(0.008f, 0.035f, 0.065f, 0.46f), "MenuWash"));
  full_rect(wash);
  // The wash covers the whole menu, so it must not take mouse input itself.
  wash->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // 3. The hero ornament, above the backdrop and the wash (a first child would
  // be drawn beneath the opaque water and never show).
  OceanOrnament* ornament = OceanUI::ornament(menu, "hero", OceanUI::TEAL);
  // Water and wash hold indices 0 and 1, so index 2 puts the ornament directly above them and
  // below everything added from here on.
  menu->move_child(ornament, 2);

  // 4. The header row.
  _menu_header = menu->add_child(std::make_unique<HBoxContainer>("MenuHeader"));
  _menu_brand = add_label(_menu_header, "ORVANE  /  COASTAL ARCADE", 12, OceanUI::TEAL);
  _menu_brand->set_h_size_flags(engine::ui::SizeExpandFill);
  _menu_brand->set_vertical_alignment(engine::ui::VAlign::Center);
  _menu_brand->set_v_size_flags(engine::ui::SizeShrinkCenter);
  // The brand also expands, but _layout_ui hides it in compact views. This empty control then
  // still pushes the marks badge to the right end of the row.
  auto* header_spring = _menu_header->add_child(std::make_unique<Control>("HeaderSpring"));
  header_spring->set_h_size_flags(engine::ui::SizeExpandFill);
  header_spring->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  Label* marks = OceanUI::badge(_menu_header, fmt("%lld SHORE MARKS", coins_of(*profile)), OceanUI::GOLD);
  marks->set_name("MenuMarks");
  // The size flag has to go on the box around the label, since that box is what the header row
  // arranges. If the parent is not a Control, nothing is changed.
  if (auto* box = dynamic_cast<Control*>(marks->parent())) box->set_v_size_flags(engine::ui::SizeShrinkCenter);

  // 5. The two-column row.
  _menu_split = menu->add_child(std::make_unique<HBoxContainer>("MenuSplit"));
  _menu_split->add_theme_constant_override("separation", 26);
  // The signal can fire while _layout_ui is itself changing sizes, so it asks for a deferred pass
  // instead of calling the layout directly and re-entering it.
  _menu_split->minimum_size_changed.connect(this, [this] { _schedule_layout(); });
  _menu_left = _menu_split->add_child(std::make_unique<VBoxContainer>("MenuLeft"));
  _menu_left->add_theme_constant_override("separation", 9);
  _menu_title = add_label(_menu_left, "TAVRIKON", 66, OceanUI::PAPER);
  _menu_subtitle = add_label(_menu_left, "TIDE HUNGER", 22, OceanUI::GOLD);
  _menu_tagline = add_label(_menu_left, "THE COAST IS YOUR HUNTING GROUND", 11, OceanUI::MUTED);
  auto spacer = std::make_unique<Control>("MenuSpacer");
  spacer->set_custom_minimum_size({0, 8});
  spacer->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  _menu_spacer = _menu_left->add_child(std::move(spacer));

  // With a saved voyage the main button resumes it, and a small icon button beside it begins a new
  // one. Without a save there is one main button. Both ways to a new hunt go through _confirm_new,
  // and the main button of either branch receives the focus at the end.
  if (profile->has_voyage()) {
    auto* row = _menu_left->add_child(std::make_unique<HBoxContainer>("ContinueRow"));
    row->add_theme_constant_override("separation", 6);
    Button* cont = OceanUI::action_button(
        "dive", "CONTINUE", [this] { _start(true); }, row, true);
    // The names ContinueHunt, NewHunt and DiveIn are compared in _layout_ui to choose button
    // sizes, so renaming one here means changing it there as well.
    cont->set_name("ContinueHunt");
    cont->set_h_size_flags(engine::ui::SizeExpandFill);
    Button* fresh = OceanUI::icon_button(
        "restart", "Start a new hunt", [this] { _confirm_new(); }, row);
    fresh->set_name("NewHunt");
    _menu_first_button = cont;
    _menu_buttons.push_back(cont);
    _menu_buttons.push_back(fresh);
  } else {
    Button* dive = OceanUI::action_button(
        "dive", "DIVE IN", [this] { _confirm_new(); }, _menu_left, true);
    dive->set_name("DiveIn");
    _menu_first_button = dive;
    _menu_buttons.push_back(dive);
  }
  Button* den = OceanUI::action_button(
      "den", "ZIDUZ ADE", [this] { _show_den("forms"); }, _menu_left);
  den->set_name("OpenDen");
  _menu_buttons.push_back(den);
  Button* crew = OceanUI::action_button(
      "crew", "MULTIPLAYER", [this] { _show_multiplayer(); }, _menu_left);
  crew->set_name("OpenMultiplayer");
  _menu_buttons.push_back(crew);
  // Created even when there is no message. _layout_ui sets its text and visibility on each pass
  // and relies on the pointer being valid.
  error_label = add_label(_menu_left, _menu_error_message, 13, OceanUI::DANGER, LabelWrap::Words);
  error_label->set_name("SaveIssueLine");

  // The hero column: the selected form.
  _menu_hero = _menu_split->add_child(std::make_unique<VBoxContainer>("MenuHero"));
  _menu_hero->set_h_size_flags(engine::ui::SizeExpandFill);
  _menu_hero->add_theme_constant_override("separation", 5);
  const std::string form_id = engine::text_or(profile->state, "selected_form", VoyageContent::DEFAULT_FORM);
  std::optional<FormRow> form = VoyageContent::form(form_id);
  // A saved id that the catalogue does not know falls back to the default form's name and traits.
  // If that row is missing too, the name is empty and the traits are an empty object.
  if (!form) form = VoyageContent::form(VoyageContent::DEFAULT_FORM);
  DenPortrait* portrait = DenCatalog::portrait(_menu_hero, form_id, 0.0);
  portrait->set_name("HeroPortrait");
  portrait->set_v_size_flags(engine::ui::SizeExpandFill);
  _menu_hero_badge = OceanUI::badge(_menu_hero, "SELECTED FORM \xC2\xB7 BASE TRAITS", OceanUI::TEAL);
  _menu_hero_name =
      add_label(_menu_hero, form ? engine::text::to_upper(form->name) : "", 31, OceanUI::PAPER, LabelWrap::Words);
  _menu_hero_name->set_name("HeroName");
  _menu_hero_traits = DenCatalog::chips(_menu_hero, form ? form->to_json()["stats"] : Json::object(), 3);
  const std::string difficulty_id = engine::text_or(profile->state, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  // An unknown difficulty is not replaced by the default; its raw id is printed in capitals. An
  // unknown id "storm" with a best score of 1200 reads "STORM · BEST 1200". Text beyond the buffer
  // is cut off by snprintf.
  std::optional<DifficultyRow> difficulty = VoyageContent::difficulty(difficulty_id);
  char detail[256];
  std::snprintf(detail, sizeof detail, "%s  \xC2\xB7  BEST %lld",
                engine::text::to_upper(difficulty ? difficulty->name : difficulty_id).c_str(),
                static_cast<long long>(engine::whole_or(profile->state, "best_score", 0)));
  _menu_hero_detail = add_label(_menu_hero, detail, 12, OceanUI::MUTED, LabelWrap::Words);
  _menu_hero_detail->set_name("HeroDetail");

  // 6. The compact save-issue button.
  auto issue = std::make_unique<Button>("Save issue", "SaveIssue");
  issue->add_theme_font_size_override("font_size", 13);
  issue->add_theme_color_override("font_color", OceanUI::DANGER);
  issue->add_theme_stylebox_override("normal", OceanUI::card(Color::hex(0x291e28), 7));
  issue->set_custom_minimum_size({104, 32});
  issue->set_tooltip_text(_menu_error_message);
  issue->set_cursor_shape(engine::ui::CursorShape::PointingHand);
  _compact_error = menu->add_child(std::move(issue));
  _compact_error->pressed.connect(this, [this] { _show_save_issue(); });

  // 7. The links row.
  _menu_links = menu->add_child(std::make_unique<HBoxContainer>("MenuLinks"));
  _menu_links->add_theme_constant_override("separation", 8);
  struct Link {
    const char* icon;
    const char* text;
    const char* name;
    std::function<void()> action;
  };
  const Link links[] = {
      {"expedition", "Expedition", "LinkExpedition", [this] { _show_den("expedition"); }},
      {"contracts", "Contracts", "LinkContracts", [this] { _show_den("missions"); }},
      {"settings", "Settings", "LinkSettings", [this] { _show_den("settings"); }},
      {"help", "Controls", "LinkControls", [this] { _show_help(); }},
  };
  // Quit is not put in this list: it is an icon and gets a square size of its own in _layout_ui.
  for (const Link& l : links) {
    Button* b = OceanUI::action_button(l.icon, l.text, l.action, _menu_links);
    b->set_name(l.name);
    b->set_h_size_flags(engine::ui::SizeExpandFill);
    set_font(b, 14);
    _menu_link_buttons.push_back(b);
  }
  engine::OS& os = engine::OS::get();
  // Web and Android get no quit button, which is why _layout_ui looks it up by name and accepts
  // that it may be absent.
  if (!os.has_feature("web") && !os.has_feature("android")) {
    Button* quit = OceanUI::icon_button(
        "exit", "Quit game",
        [this] {
          engine::OS::get().request_quit();
          if (tree()) tree()->quit();
        },
        _menu_links);
    quit->set_name("QuitGame");
  }

  // Laid out at once, not through _schedule_layout, so the new widgets have their sizes and
  // visibility before the focus is set.
  _layout_ui();
  if (_menu_first_button) _menu_first_button->grab_focus();
}

// Does nothing during loading or outside a tree. A missing factory and a factory that returns null
// end the same way, with a message in the menu and the current scene kept. On success the tree
// takes ownership of the new scene.
void Boot::_open_lab() {
  if (loading || !tree()) return;
  std::unique_ptr<engine::Node> lab = lab_factory ? lab_factory() : nullptr;
  if (!lab) {
    _set_save_issue(std::string(LAB_FAILED_MESSAGE));
    return;
  }
  tree()->change_scene(std::move(lab));
}

// Merges any number of requests made before the deferred call runs into one layout pass. Outside a
// tree the request is dropped, as there is nothing to defer it on.
void Boot::_schedule_layout() {
  if (_layout_queued || !tree()) return;
  _layout_queued = true;
  tree()->call_deferred(this, [this] {
    // Reset before the pass, not after it, so that a size change caused by the pass can still
    // queue a follow-up.
    _layout_queued = false;
    _layout_ui();
  });
}

// Places the menu and the open dialog from the view size alone. It may run at any time: each half
// is skipped when its widgets do not exist, and repeated passes on an unchanged view give the same
// result.
void Boot::_layout_ui() {
  const Vec2 view = _viewport();
  const double w = view.x, h = view.y;
  const bool is_short = h < 440;
  // A short view is always compact too, as 440 lies below 590, so the nested choices test is_short
  // first. 1280 x 720 gets the full layout, 800 x 600 the compact one and 900 x 420 the short one.
  const bool compact = w < 850 || h < 590;
  const double margin = compact ? 18 : 34;
  const bool has_issue = !_menu_error_message.empty();

  if (_menu_header && menu) {
    _menu_header->set_position({158, 16});
    // Keeps 158 units free on the left, and 210 plus the margin on the right: 1280 wide gives 878.
    // Narrow views stop at 120.
    _menu_header->set_size({std::max(120.0, w - 158 - margin - 210), 34});
    _menu_brand->set_visible(!compact);
    const double split_y = is_short ? 63 : compact ? 68 : 92;
    // Offsets and heights are paired so the columns end above the links row. At height 720 they
    // run from 92 to 622 with the links at 655; a compact 600 ends at 520 with links at 535; a
    // short 420 ends at 358 with links at 365.
    const double split_h = is_short ? h - 125 : compact ? h - 148 : h - 190;
    _menu_split->set_position({margin, split_y});
    _menu_split->set_size({w - 2 * margin, std::max(0.0, split_h)});
    // Outside compact views the left column takes 37% of the width up to 410: a view 1000 wide
    // gives 370, one 1280 wide gives 410.
    _menu_left->set_custom_minimum_size({compact ? 245.0 : std::min(410.0, 0.37 * w), 0});
    set_separation(_menu_left, is_short ? 4 : compact ? 6 : 9);
    _menu_spacer->set_custom_minimum_size({0, is_short ? 0.0 : 8.0});
    for (Button* b : _menu_buttons) {
      const bool first = b->name() == "DiveIn" || b->name() == "ContinueHunt";
      const double height = is_short ? 40 : compact ? 46 : first ? 57 : 52;
      const bool icon_only = b->name() == "NewHunt";
      // The icon button is made square by using its height as minimum width; the others leave
      // their width to the container.
      b->set_custom_minimum_size({icon_only ? height : 0.0, height});
      set_font(b, is_short ? 15 : compact ? 16 : 20);
    }
    set_font(_menu_title, is_short ? 29 : compact ? 37 : 66);
    set_font(_menu_subtitle, is_short ? 14 : compact ? 16 : 22);
    _menu_tagline->set_visible(!compact);
    set_font(_menu_hero_name, compact ? 20 : 31);
    _menu_hero_traits->set_visible(!is_short);
    _menu_hero_detail->set_visible(!is_short);
    _menu_hero_badge->set_text(is_short ? "SELECTED FORM" : "SELECTED FORM \xC2\xB7 BASE TRAITS");
    error_label->set_text(_menu_error_message);
    // With a message, exactly one of the two displays is visible, depending on height; without
    // one, neither is.
    error_label->set_visible(!is_short && has_issue);
    _compact_error->set_visible(is_short && has_issue);
    _compact_error->set_tooltip_text(_menu_error_message);
    _compact_error->set_position({w - 328, 16});
    _compact_error->set_size({104, 32});
    _menu_links->set_position({margin, is_short ? h - 55 : h - 65});
    _menu_links->set_size({w - 2 * margin, 46});
    for (Button* b : _menu_link_buttons) {
      b->set_custom_minimum_size({0, is_short ? 42.0 : 52.0});
      set_font(b, is_short ? 12 : 14);
    }
    if (auto* quit = _menu_links->find_child_as<Button>("QuitGame", engine::ChildSearch::Children))
      quit->set_custom_minimum_size({is_short ? 42.0 : 52.0, is_short ? 42.0 : 52.0});
  }

  // Independent of the menu half, so a dialog is laid out even when no menu is built.
  if (_modal_panel) {
    // At least 16 units stay free on each side. In a view 1280 wide a normal dialog is 800 wide
    // and starts at x = 240.
    const double width = std::min(_modal_wide ? 1160.0 : 800.0, w - 32);
    const double card_h = is_short ? h - 70 : h - 86;
    _modal_panel->set_position({(w - width) / 2, is_short ? 62.0 : 70.0});
    _modal_panel->set_size({width, std::max(0.0, card_h)});
    _modal_panel->set_custom_minimum_size({width, std::max(0.0, card_h)});
    // The body is 54 narrower than the card, so 800 gives 746, but never under 200. Height 0
    // leaves the vertical extent to the content.
    if (_modal_body) _modal_body->set_custom_minimum_size({std::max(200.0, width - 54), 0});
    if (_modal_heading) set_font(_modal_heading, compact ? 20 : 25);
    if (_modal_return_button) {
      _modal_return_button->set_visible(!is_short);
      set_font(_modal_return_button, compact ? 15 : 20);
      _modal_return_button->set_custom_minimum_size({0, compact ? 44.0 : 52.0});
    }
    set_separation(_modal_chrome, compact ? 8 : 12);
    // Tabs and sections replace each other: compact views show the sections, larger ones the tabs.
    if (_modal_tabs) _modal_tabs->set_visible(!compact);
    if (_modal_sections) _modal_sections->set_visible(compact);
    // Grids and portraits are found by name on each pass, so the dialog body can be refilled
    // without registering them here. Columns follow the card's width, not the narrower body's.
    for_each_named(_modal_body, "CatalogGrid", [&](engine::Node* n) {
      if (auto* g = dynamic_cast<engine::ui::GridContainer*>(n)) g->set_columns(DenCatalog::columns_for(width));
    });
    for_each_named(_modal_body, "FormPortrait", [&](engine::Node* n) {
      if (auto* p = dynamic_cast<Control*>(n)) p->set_custom_minimum_size({0, compact ? 116.0 : 154.0});
    });
  }
}

}  // namespace tavrik
