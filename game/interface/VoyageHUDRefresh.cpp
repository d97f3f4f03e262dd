// The HUD's readouts: what the three refresh operations write, the tip and
// the toast, and the per-frame rules (the timers, what shows, the fades, the
// boost hold that no pointer owns any more).
#include "game/interface/VoyageHUD.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "game/interface/HudBoostButton.h"
#include "game/interface/HudCard.h"
#include "game/interface/HudFormat.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/interface/VoyageHUDParts.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastRows.h"
#include "game/model/SharkController.h"

namespace tavrik {

using engine::Json;
using engine::ui::Color;
using engine::ui::Label;
using engine::ui::ProgressBar;
using engine::ui::StyleBox;

namespace {

constexpr Color FEAST_OFF_BORDER = Color(0.39f, 0.67f, 0.7f, 0.3f);

// An empty result tells a missing key apart from a stored zero, so _read_voyage can leave a field
// as it was when the record does not mention it.
std::optional<double> num(const Json& o, std::string_view key) {
  const Json* v = engine::find_key(o, key);
  if (!v) return std::nullopt;
  return engine::as_number(*v);
}
double num_or(const Json& o, std::string_view key, double fallback) { return num(o, key).value_or(fallback); }
// Replaces NaN and both infinities before a reading is clamped, truncated or formatted.
double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Overrides the colour only when it differs, since the refreshes and fades call this over and over
// with the same value. A null label is skipped.
void tint_label(Label* l, Color c) {
  if (l && !(l->font_color() == c)) l->add_theme_color_override("font_color", c);
}

void put_text(Label* l, std::string_view text) {
  if (l && l->text() != text) l->set_text(text);
}

void put_tip(engine::ui::Control* c, std::string_view text) {
  if (c && c->tooltip_text() != text) c->set_tooltip_text(std::string(text));
}

// A text value of a record, without a copy ("" when missing or not a text).
std::string_view text_at(const Json& obj, std::string_view key) {
  // The view points into the record's own string, so it has to be used before that record is
  // reassigned or swapped.
  const Json* v = engine::find_key(obj, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

void set_meter(ProgressBar* m, double max, double value) {
  if (!m) return;
  // The maximum goes first, so that the bar takes the value against its new range and not the old
  // one.
  if (m->max_value() != max) m->set_max(max);
  m->set_value(value);
}

}  // namespace

// ---- per frame ---------------------------------------------------------------

void VoyageHUD::process(double dt) {
  // Most elements below are used without a null check, so nothing may run until built_ is set.
  if (!built_) return;
  // A bad step counts as no time at all. A negative one would lengthen the timers, and NaN or
  // infinity would end both at once, because fmax(0.0, NaN) is 0.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  toast_time = std::fmax(0.0, toast_time - dt);
  _hint_time = std::fmax(0.0, _hint_time - dt);
  // Runs after the countdown, so a toast or tip disappears in the same frame its timer reaches
  // zero.
  update_visibility();
  if (_boost_held && boost_button) {
    boost_button->poll_mouse();
    // A hold that no pointer owns any more (the button was hidden or left
    // the window's capture) ends too.
    if (!boost_button->held()) _set_boost(false);
  }
}

// The one rule for what shows, applied each frame and again whenever a toast or tip changes. An
// open dialog hides the toast, the tip, the guardian card and the online notice, but their timers
// keep running beneath it, so a toast can expire without being seen again.
void VoyageHUD::update_visibility() {
  const bool dialog = modal != nullptr;
  show_if(_toast_box, toast_time > 0.0 && !dialog);
  const bool respawning = _online && _respawn_time > 0.0;
  show_if(_hint, _hints_enabled && _hint_time > 0.0 && !dialog && !respawning);
  apply_fades();
  const bool guardian = !boss_of(_depths).empty() && !dialog;
  // The layout pass takes the guardian card's visibility as an input, so a change here must ask
  // for a new pass.
  if (guardian != _boss_card->is_visible()) {
    _boss_card->set_visible(guardian);
    _schedule_layout();
  }
  const double protection = std::fmax(0.0, num_or(_voyage, "spawn_protection", 0.0));
  show_if(_online_notice, _online && (_respawn_time > 0.0 || protection > 0.0) && !dialog);
}

void VoyageHUD::apply_fades() {
  // Full strength until half a second is left, then a straight fade: 2.0 s left gives 1.0, 0.25 s
  // gives 0.5 and 0 gives 0.
  const float ta = float(std::fmin(1.0, 2.0 * toast_time));
  // The last alpha is remembered, so the theme overrides are touched only while a fade is moving.
  if (ta != toast_alpha_) {
    toast_alpha_ = ta;
    _toast_box->set_opacity(ta);
    tint_label(toast_label, OceanUI::GOLD.with_alpha(ta));
  }
  const float ha = float(std::fmin(1.0, 2.0 * _hint_time));
  if (ha != hint_alpha_) {
    hint_alpha_ = ha;
    _hint->set_opacity(ha);
    tint_label(hint_label, OceanUI::PAPER.with_alpha(ha));
    // All three button states get the faded colour; otherwise hovering or pressing the dismiss
    // button during a fade would bring its text back at another strength.
    for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"})
      _hint_dismiss->add_theme_color_override(c, OceanUI::PAPER.with_alpha(ha));
  }
}

// ---- toast -----------------------------------------------------------------

void VoyageHUD::toast(std::string_view message, double duration) {
  // A new toast replaces the one showing, as there is no queue. A zero, negative or non-finite
  // duration sets the timer to 0 and so hides the toast at once.
  if (!built_) return;
  put_text(toast_label, message);
  toast_time = std::isfinite(duration) && duration > 0.0 ? duration : 0.0;
  update_visibility();
}

// ---- tip -------------------------------------------------------------------

void VoyageHUD::_refresh_hint() {
  // The chain below picks one tip by priority, and the first condition that holds wins. A tip
  // already seen still keeps its place: at health 20 and hunger 10 the key stays "health", so the
  // hunger tip waits until health is back to 30.
  if (!built_) return;
  const bool respawning = _online && _respawn_time > 0.0;
  if (!_hints_enabled || modal || respawning) {
    _hint->hide();
    return;
  }
  const std::string_view custom = text_at(_voyage, "hint");
  std::string_view key, message;
  if (!custom.empty()) {
    // The key is made from the text, so each different custom tip shows once, and the prefix keeps
    // a custom text such as "health" apart from the built-in key. The key is a view of _text,
    // which must stay unchanged until the key is stored below.
    _text.assign("custom:").append(custom);
    key = _text;
    message = custom;
  } else if (_health < 30) {
    key = "health";
    message = "LOW HEALTH \xE2\x80\xA2 Escape attacks, then feed to recover.";
  } else if (_hunger < 25) {
    key = "hunger";
    message = "HUNGRY \xE2\x80\xA2 Find a school and feed.";
  } else if (_frenzy_time > 0) {
    key = "rush";
    message = "FEAST MODE \xE2\x80\xA2 Boost freely. Eat bigger prey!";
  } else if (_medium == "land") {
    key = "land";
    message = "Steer and boost to wriggle back into water.";
  } else if (_medium == "air" || _medium == "space") {
    key = "air";
    message = "Breach faster to jump higher. Steer your landing.";
  } else if (_threat_tier >= 3) {
    key = "wild_coast";
    message = "Threats grow beyond the old coast. Upgrade at the shore.";
  } else if (_energy < 20) {
    key = "energy";
    message = "Release Boost to recharge.";
  } else if (_meals < 5 || _distance < 15) {
    key = "move";
    message = "Move: WASD / stick / drag \xE2\x80\xA2 Boost: Shift / trigger";
  } else {
    key = "combo";
    message = "Keep eating to chain a combo.";
  }
  // A running tip is not cut short. A different key that arrives meanwhile is not marked as seen,
  // so it can still show on a later refresh if its condition holds then.
  if (!_seen_hints.contains(key) && _hint_time <= 0.0) {
    _seen_hints.emplace(key);
    put_text(hint_label, message);
    _hint_time = key == "move" ? 6.0 : 4.5;
  }
  update_visibility();
}

// ---- readouts --------------------------------------------------------------

void VoyageHUD::refresh(const SharkController& player, const RegionRow* region, int64_t score, int combo,
                        const std::string& objective, const std::string& next_food, double body_length) {
  if (!built_) return;
  // A non-finite reading counts as full, so it cannot set off the low-health, hunger or energy
  // tips. These cached fields are what the _refresh_ methods read, so they are set before any of
  // those is called.
  _health = engine::clampd(finite_or(player.health, 100.0), 0.0, 100.0);
  _hunger = engine::clampd(finite_or(player.hunger, 100.0), 0.0, 100.0);
  _energy = engine::clampd(finite_or(player.energy, 100.0), 0.0, 100.0);
  _frenzy_time = std::fmax(0.0, finite_or(player.frenzy_time, 0.0));
  _distance = finite_or(player.distance_swum, 0.0);
  _meals = hud_trunc(finite_or(player.growth, 0.0));
  _combo = combo;
  _body_length = finite_or(body_length, 0.0);

  set_meter(health_bar, 100.0, _health);
  // Rounded up, so a shark with 0.3 health left reads 1 and not 0.
  put_text(health_label, hud_int(hud_ceil(_health)));
  // The hunger bar keeps its own maximum here, because _read_voyage sets it from the record's
  // max_hunger.
  set_meter(hunger_bar, hunger_bar->max_value(), _hunger);
  put_text(hunger_label, hud_int(hud_ceil(_hunger)));
  tint_label(hunger_label, _hunger < 25 ? OceanUI::DANGER : OceanUI::GOLD);
  set_meter(energy_bar, 100.0, _energy);
  put_text(energy_label, hud_int(hud_ceil(_energy)));

  _medium = player.medium.empty() ? "water" : player.medium;
  _stranding = finite_or(player.stranding, 0.0);
  _air_time = finite_or(player.air_time, 0.0);
  const int64_t threat = region ? engine::clampi(region->threat_level, 0, 1000000) : 0;
  // Tiers start at 1: no region or a threat level of 0 gives tier 1, and level 2 gives tier 3,
  // where the label turns gold and the wild coast tip applies.
  _threat_tier = threat + 1;
  // Cleared even without a region; an empty label makes _refresh_environment fall back to "THREAT"
  // and the tier number. Only a to z are raised to capitals, so bytes of multi-byte characters
  // pass through unchanged.
  _threat_label.clear();
  if (region)
    for (char c : region->difficulty) _threat_label.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);

  const double y = finite_or(player.position.y, 0.0);
  const std::string_view name = region && !region->name.empty() ? std::string_view(region->name) : "Open Coast";
  // Above zero the height gets a plus sign; below it the bare distance is shown. With y at 12.7
  // the text ends in "+12m", with -12.7 in "12m".
  _text.assign(name)
      .append(" \xC2\xB7 ")
      .append(y > 0.0 ? "+" : "")
      .append(hud_int(hud_trunc(std::fabs(y))))
      .append("m");
  // _text is a scratch buffer shared by the refresh methods, so the label has to take it before
  // _refresh_environment writes over it.
  put_text(region_label, _text);

  _refresh_environment();
  put_text(score_label, _format_number(score));
  _refresh_combo();
  _last_objective = objective;
  _next_food = next_food;

  // The medium outranks the feast, and the feast outranks low energy: at energy 3 during a feast
  // in water the caption is "FREE BOOST", not "RECHARGING".
  std::string_view caption = "HOLD TO BOOST";
  if (_medium == "land") caption = "WRIGGLE";
  else if (_medium == "air" || _medium == "space") caption = "AIR STEER";
  else if (_frenzy_time > 0.0) caption = "FREE BOOST";
  else if (_energy < 6.0) caption = "RECHARGING";
  put_text(auto_label, caption);
  if (_boost_glyph->amount() != _energy / 100.0) _boost_glyph->set_amount(_energy / 100.0);
  if (_boost_glyph->active() != (_frenzy_time > 0.0)) _boost_glyph->set_active(_frenzy_time > 0.0);
  put_tip(boost_button, _frenzy_time > 0.0 ? "Free boost during FEAST MODE"
                                           : "Hold to sprint. Release to recover your blue boost meter.");

  // Comes after _next_food is stored, since the contract's tooltip falls back to it when there is
  // no description.
  _refresh_mission();
  _refresh_hint();
  _refresh_frenzy();
}

void VoyageHUD::refresh_voyage(const Json& data) {
  if (!built_) return;
  // Kept in place: the readout arrives many times a second with the same shape.
  if (data.is_object()) engine::assign_json(_voyage, data);
  else _voyage = Json::object();
  _read_voyage();
}

// Like refresh_voyage, but swaps instead of copying: afterwards the caller's object holds the
// previous record. Data that is not an object is left alone, and the HUD's record becomes empty.
void VoyageHUD::take_voyage(Json& data) {
  if (!built_) return;
  if (data.is_object()) _voyage.swap(data);
  else _voyage = Json::object();
  _read_voyage();
}

void VoyageHUD::_read_voyage() {
  // Comes first because _refresh_hint below depends on _online and _respawn_time, which are set
  // here. For the fields that follow, a missing key keeps the earlier value, often one written by
  // refresh(); where both supply a value, the later call wins.
  _refresh_online();

  if (const Json* m = engine::find_key(_voyage, "medium"); m && m->is_string()) _medium = m->get<std::string>();
  if (auto v = num(_voyage, "stranding")) _stranding = *v;
  if (auto v = num(_voyage, "air_time")) _air_time = *v;
  if (auto v = num(_voyage, "threat_tier")) _threat_tier = std::max<int64_t>(1, hud_trunc(*v));
  _refresh_environment();

  // A record without a "missions" array keeps the earlier contracts; an empty array clears them.
  if (const Json* m = engine::find_key(_voyage, "missions"); m && m->is_array()) engine::assign_json(_missions, *m);

  // A "settings" object takes precedence, and a missing "hints" inside it means on. The top-level
  // "hints" is read only when there is no such object.
  if (const Json* s = engine::find_key(_voyage, "settings"); s && s->is_object()) {
    _hints_enabled = engine::bool_or(*s, "hints", true);
    const bool show_bite = !engine::bool_or(*s, "auto_bite", true);
    // The layout pass places the other cards according to whether the bite button shows, so a
    // switch needs a new pass.
    if (show_bite != _manual_bite->is_visible()) {
      _manual_bite->set_visible(show_bite);
      _schedule_layout();
    }
  } else if (const Json* h = engine::find_key(_voyage, "hints"); h && h->is_boolean()) {
    _hints_enabled = h->get<bool>();
  }

  if (auto hunger = num(_voyage, "hunger")) {
    // Kept from going negative, so the clamp below has a valid range. With max_hunger 150, a
    // hunger of 180 becomes 150.
    const double max = std::fmax(0.0, num_or(_voyage, "max_hunger", 100.0));
    _hunger = engine::clampd(*hunger, 0.0, max);
    set_meter(hunger_bar, max, _hunger);
    put_text(hunger_label, hud_int(hud_ceil(_hunger)));
  }

  if (auto t = num(_voyage, "frenzy_time")) _frenzy_time = std::fmax(0.0, *t);
  else if (auto l = num(_voyage, "frenzy_left")) _frenzy_time = std::fmax(0.0, *l);

  // The second name is tried only when the first is missing; an "earned" of 0 is used as it is.
  const double earned = num(_voyage, "earned").value_or(num_or(_voyage, "currency_earned", 0.0));
  const double coins = num(_voyage, "coins").value_or(num_or(_voyage, "wallet", 0.0));
  put_text(currency_label, "\xE2\x97\x86 +" + hud_int(hud_trunc(earned)));
  _text.assign(hud_int(hud_trunc(coins))).append(" shore marks in your account");
  put_tip(currency_label, _text);

  _refresh_combo();
  _refresh_mission();
  _refresh_hint();
  _refresh_frenzy();
}

void VoyageHUD::_refresh_environment() {
  if (!depth_label) return;
  // Stranding out of the water for 4.0 or more replaces the medium's caption and turns the label
  // to the danger colour, whatever the tier.
  const bool dry = _stranding >= 4.0 && _medium != "water";
  std::string_view caption;
  if (dry) caption = "RETURN TO WATER";
  else if (_medium == "space") caption = "LOW ORBIT";
  else if (_medium == "land") caption = "ON LAND";
  else if (_medium == "air") caption = _text.assign("AIRBORNE \xC2\xB7 ").append(hud_fixed(_air_time, 1)).append("s");
  // The threat is named only when the medium left no caption. In water at tier 1 the caption stays
  // empty and the label is hidden.
  if (caption.empty() && _threat_tier >= 2)
    caption = _threat_label.empty() ? std::string_view(_text.assign("THREAT ").append(hud_int(_threat_tier)))
                                    : std::string_view(_threat_label);
  put_text(depth_label, caption);
  show_if(depth_label, !caption.empty());
  Color tint = OceanUI::TEAL;
  if (dry || _threat_tier >= 5) tint = OceanUI::DANGER;
  else if (_threat_tier >= 3) tint = OceanUI::GOLD;
  tint_label(depth_label, tint);
}

void VoyageHUD::_refresh_combo() {
  if (!growth_label) return;
  // A combo of 1 does not count as a chain, so the label then shows the body length instead.
  if (_combo > 1) {
    put_text(growth_label, "\xC3\x97" + hud_int(_combo) + " COMBO");
    tint_label(growth_label, OceanUI::GOLD);
  } else {
    put_text(growth_label, hud_fixed(_body_length, 1) + "m");
    tint_label(growth_label, OceanUI::MUTED);
  }
  _combo_meter->set_value(std::fmax(0.0, num_or(_voyage, "combo_left", 0.0)));
  // Kept in place (the column does not jump), only invisible.
  const bool shown = _combo > 1;
  auto fill = OceanUI::panel(OceanUI::GOLD.with_alpha(shown ? 1.0f : 0.0f), 2, 0);
  auto back = OceanUI::panel(Color::hex(0x163542).with_alpha(shown ? 1.0f : 0.0f), 2, 0);
  const StyleBox* cur = _combo_meter->theme_stylebox_override("fill");
  // Fill and background both follow the same shown flag, so comparing the fill alone is enough to
  // know whether the pair needs replacing.
  if (!cur || !(*cur == fill)) {
    _combo_meter->add_theme_stylebox_override("fill", fill);
    _combo_meter->add_theme_stylebox_override("background", back);
  }
}

void VoyageHUD::_refresh_frenzy() {
  if (!frenzy_bar) return;
  // The record's flag can hold the feast on by itself; with no time known the caption then reads
  // "0.0s".
  const bool active = _frenzy_time > 0.0 || engine::bool_or(_voyage, "frenzy_active", false);
  put_text(frenzy_label, active ? "FEAST MODE!" : "FEAST MODE");
  tint_label(frenzy_label, active ? FEAST_GOLD : OceanUI::TEAL);
  if (active) {
    set_meter(frenzy_bar, 8.0, _frenzy_time);
    put_text(frenzy_caption, hud_fixed(_frenzy_time, 1) + "s");
    tint_label(frenzy_caption, FEAST_GOLD);
  } else {
    // At least 1, so the percentage below never divides by zero. A charge of 45 out of 60 shows
    // 75%.
    const double max = std::fmax(1.0, num_or(_voyage, "max_frenzy", 100.0));
    const double charge = num(_voyage, "frenzy").value_or(num_or(_voyage, "frenzy_charge", 0.0));
    set_meter(frenzy_bar, max, charge);
    put_text(frenzy_caption, hud_int(hud_trunc(100.0 * frenzy_bar->value() / frenzy_bar->max_value())) + "%");
    tint_label(frenzy_caption, OceanUI::PAPER);
  }
  // Texts and meters above are updated on each call, but the styles are rebuilt only when the
  // feast starts or ends.
  if (active == _feast_active) return;
  _feast_active = active;
  if (active) {
    _frenzy_fill.bg_color = FEAST_GOLD;
    _frenzy_card_style.bg_color = FEAST_RED.darkened(0.58f).with_alpha(0.93f);
    _frenzy_card_style.border_color = FEAST_GOLD;
  } else {
    _frenzy_fill.bg_color = OceanUI::TEAL;
    _frenzy_card_style.bg_color = FLOATING;
    _frenzy_card_style.border_color = FEAST_OFF_BORDER;
  }
  frenzy_bar->add_theme_stylebox_override("fill", _frenzy_fill);
  _rush_card->add_theme_stylebox_override("panel", _frenzy_card_style);
}

void VoyageHUD::_refresh_mission() {
  if (!mission_caption) return;
  int64_t rows = 0, completed = 0;
  // Stays true for an empty list, which is why the "All contracts complete" text also checks that
  // there are rows.
  bool all_claimed = true;
  const Json* active = nullptr;
  for (const Json& row : _missions) {
    if (!row.is_object()) continue;
    ++rows;
    if (engine::bool_or(row, "claimed", false)) {
      ++completed;
      continue;
    }
    all_claimed = false;
    // The first unclaimed row wins, and a row without an "active" key counts as active. Rows that
    // are unclaimed but inactive still count in the total.
    if (!active && engine::bool_or(row, "active", true)) active = &row;
  }
  if (!active) {
    put_text(mission_caption, rows == 0 ? "COASTAL HUNT" : "CONTRACTS");
    put_text(objective_label, rows > 0 && all_claimed ? "All contracts complete" : "Explore the coast");
    show_if(mission_bar, false);
    put_text(status_label, "OPEN  \xE2\x80\xBA");
    return;
  }
  const double current = num(*active, "current").value_or(num_or(*active, "progress", 0.0));
  const double target = std::fmax(1.0, num(*active, "target").value_or(num_or(*active, "goal", 1.0)));
  const bool ready = current >= target;
  // The number is the claimed count plus one, not the row's place in the list: with 2 of 5 claimed
  // it reads "CONTRACT 3 / 5" even if the active row is the first.
  put_text(mission_caption, ready ? "COMPLETE  +" + hud_int(hud_trunc(num_or(*active, "reward", 0.0)))
                                  : "CONTRACT " + hud_int(completed + 1) + " / " + hud_int(rows));
  std::string_view title = text_at(*active, "title");
  if (title.empty()) title = text_at(*active, "name");
  if (title.empty()) title = "Coastal mission";
  put_text(objective_label, title);
  show_if(mission_bar, true);
  set_meter(mission_bar, target, current);
  put_text(status_label, ready ? "\xE2\x9C\x93" : hud_int(hud_trunc(current)) + " / " + hud_int(hud_trunc(target)));
  std::string_view about = text_at(*active, "description");
  if (about.empty()) about = _next_food;
  _text.assign(about).append(" \xE2\x80\x94 open contracts");
  put_tip(_mission_button, _text);
}

void VoyageHUD::_refresh_online() {
  if (!_online_badge) return;
  // Both fields are updated before the offline return, because update_visibility and _refresh_hint
  // read them too.
  _online = engine::bool_or(_voyage, "online", false);
  _respawn_time = std::fmax(0.0, num_or(_voyage, "respawn", 0.0));
  show_if(_online_badge, _online);
  if (!_online) {
    show_if(_online_notice, false);
    return;
  }
  // Any mode other than "pvp", including a missing one, is shown as PvE.
  if (engine::text_or(_voyage, "mode", "pve") == "pvp") {
    put_text(_online_badge, "PvP \xC2\xB7 " + hud_int(hud_trunc(num_or(_voyage, "pvp_kills", 0.0))) + " K / " +
                                hud_int(hud_trunc(num_or(_voyage, "pvp_deaths", 0.0))) + " D");
    tint_label(_online_badge, OceanUI::DANGER);
  } else {
    put_text(_online_badge, "PvE \xC2\xB7 Shared hunt");
    tint_label(_online_badge, OceanUI::TEAL);
  }
  const double protection = std::fmax(0.0, num_or(_voyage, "spawn_protection", 0.0));
  // Respawning outranks protection when both are running. When neither is, the old texts stay in
  // place and the notice is hidden below.
  if (_respawn_time > 0.0) {
    put_text(_online_title, "RESPAWN IN " + hud_fixed(_respawn_time, 1) + "s");
    put_text(_online_detail, "A fresh shark is joining the hunt.");
    _hint->hide();
  } else if (protection > 0.0) {
    put_text(_online_title, "SPAWN PROTECTION \xC2\xB7 " + hud_fixed(protection, 1) + "s");
    put_text(_online_detail, "Find food and choose your route.");
  }
  show_if(_online_notice, (_respawn_time > 0.0 || protection > 0.0) && !modal);
}

void VoyageHUD::set_depths(const Json& data) {
  // The record is stored, and passed to the indicators, before the built_ check, so depths that
  // arrive early are there when update_visibility first runs.
  if (data.is_object()) engine::assign_json(_depths, data);
  else _depths = Json::object();
  if (indicators) engine::assign_json(indicators->depths, _depths);
  if (!built_) return;
  const Json& boss = boss_of(_depths);
  // The same rule as in update_visibility, applied at once so that the card does not wait for the
  // next frame.
  const bool visible = !boss.empty() && !modal;
  if (visible != _boss_card->is_visible()) {
    _boss_card->set_visible(visible);
    _schedule_layout();
  }
  if (boss.empty()) return;
  const std::string_view name = text_at(boss, "name");
  put_text(_boss_title, name.empty() ? "Coast guardian" : name);
  const double max = std::fmax(1.0, num_or(boss, "max_health", 100.0));
  // A guardian without a "health" value shows a full bar, and one outside the range is held within
  // it: 130 of 120 shows as 120.
  set_meter(_boss_health, max, engine::clampd(num_or(boss, "health", max), 0.0, max));
  const std::string_view instruction = text_at(boss, "instruction");
  put_text(_boss_instruction, instruction.empty() ? "WATCH ITS MOVES" : instruction);
  tint_label(_boss_instruction, engine::bool_or(boss, "vulnerable", false) ? OceanUI::TEAL : OceanUI::GOLD);
  put_text(_boss_phase, "PHASE " + hud_int(std::max<int64_t>(1, hud_trunc(num_or(boss, "phase", 1.0)))));
}

}  // namespace tavrik
