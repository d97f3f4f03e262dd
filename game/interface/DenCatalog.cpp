/*
 * Builds the shop pages as trees of controls under a parent given by the caller. Each page makes a
 * grid, walks its content table, asks the profile for the status of each row and fills a card from
 * top to bottom. The profile is only read: a card button reports a method name, an item id and a
 * tab through the Action. Cards show the status at build time, so a page has to be built again to
 * show a change. Returned pointers are borrowed, since the parent owns each control once it is
 * added.
 */
#include "game/interface/DenCatalog.h"

#include <cmath>
#include <cstdio>

#include "engine/ui/ColorRect.h"
#include "engine/ui/PanelContainer.h"
#include "game/interface/DenPortrait.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"

namespace tavrik {
namespace {

using engine::Json;
using engine::ui::Color;

// lower_is_better decides only the colour of a chip; the sign in its text always follows the
// number.
struct StatCaption {
  std::string_view key;
  std::string_view caption;
  bool lower_is_better;
};

// The order the chips are shown in, with their captions.
constexpr StatCaption STATS[] = {
    {"speed_multiplier", "Cruise", false},
    {"boost_multiplier", "Boost speed", false},
    {"bite_radius_multiplier", "Bite reach", false},
    {"damage_multiplier", "Damage taken", true},
    {"jump_multiplier", "Launch", false},
    {"land_speed_multiplier", "Land speed", false},
    {"hunger_multiplier", "Hunger drain", true},
    {"bite_cooldown_multiplier", "Bite interval", true},
    {"turn_multiplier", "Turning", false},
    {"food_multiplier", "Food value", false},
    {"boost_drain_multiplier", "Boost drain", true},
    {"size_multiplier", "Body size", false},
    {"starting_growth", "Start growth", false},
};

// Whole amount of a stat's change (halves away from zero); 0 for non-finite values.
long long stat_amount(std::string_view key, double value) {
  if (!std::isfinite(value)) return 0;
  // Multipliers are shown as a percentage away from 1, so 1.15 gives 15 and 0.9 gives -10, while
  // starting growth is a plain amount. Rounding is needed because 1.15 - 1.0 is not exactly 0.15
  // in binary, and a bare cast would give 14.
  const double amount = key == "starting_growth" ? value : (value - 1.0) * 100.0;
  const double rounded = std::round(amount);
  // Converting a double outside the range of long long is undefined, so huge values become 0,
  // which chip_text() treats as no chip.
  if (!(std::fabs(rounded) < 1e12)) return 0;
  return static_cast<long long>(rounded);
}

engine::ui::Label* add_label(engine::Node* parent, std::string text, int size, Color tint, LabelWrap wrap) {
  return parent->add_child(OceanUI::label(std::move(text), size, tint, wrap == LabelWrap::Words));
}

std::string marks(long long cost) {
  // Room enough for the longest long long, 20 characters with its sign, and the fixed text.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld SHORE MARKS", cost);
  return buf;
}

// Takes up the spare height of a card's column, so whatever is added after it sits at the bottom.
// Cards stretched to the same height then have their last items in line.
void spacer(engine::Node* parent) {
  auto s = std::make_unique<engine::ui::Control>("Spacer");
  s->set_v_size_flags(engine::ui::SizeExpandFill);
  s->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  parent->add_child(std::move(s));
}

// The item id becomes part of the button's name, which tells the buttons of different cards apart.
engine::ui::Button* card_button(engine::Node* parent, std::string_view icon, std::string text, bool accent,
                                bool disabled, const std::string& id, std::function<void()> send) {
  engine::ui::Button* b = OceanUI::action_button(icon, std::move(text), std::move(send), parent, accent);
  b->set_name("Action_" + id);
  b->set_disabled(disabled);
  return b;
}

}  // namespace

// The limits are exclusive: 1050 still gives two columns and 720 one.
int DenCatalog::columns_for(double width) { return width > 1050 ? 3 : width > 720 ? 2 : 1; }

engine::ui::GridContainer* DenCatalog::grid(engine::Node* parent, double width) {
  auto g = std::make_unique<engine::ui::GridContainer>("CatalogGrid");
  g->set_columns(columns_for(width));
  g->set_h_size_flags(engine::ui::SizeExpandFill);
  g->add_theme_constant_override("h_separation", 14);
  g->add_theme_constant_override("v_separation", 14);
  return parent->add_child(std::move(g));
}

// Returns the inner column to be filled, not the panel around it. Callers reach the panel through
// parent(), as the pages do to name it after the item.
engine::ui::VBoxContainer* DenCatalog::card(engine::Node* parent, Color accent) {
  auto panel = std::make_unique<engine::ui::PanelContainer>("Card");
  panel->set_h_size_flags(engine::ui::SizeExpandFill);
  // A local copy of the shared style, so the border colour set next affects this card alone.
  engine::ui::StyleBox box = OceanUI::card(Color::hex(0x0c2838), 14);
  box.border_color = accent.with_alpha(0.38f);
  panel->add_theme_stylebox_override("panel", box);
  auto* added = parent->add_child(std::move(panel));
  auto col = std::make_unique<engine::ui::VBoxContainer>("CardColumn");
  col->set_h_size_flags(engine::ui::SizeExpandFill);
  col->add_theme_constant_override("separation", 9);
  return added->add_child(std::move(col));
}

DenPortrait* DenCatalog::portrait(engine::Node* parent, std::string_view id, double height) {
  auto p = std::make_unique<DenPortrait>(std::string(id));
  // Only the height is fixed; a minimum width of 0 lets the portrait shrink with its column.
  p->set_custom_minimum_size({0, height});
  p->set_h_size_flags(engine::ui::SizeExpandFill);
  return parent->add_child(std::move(p));
}

std::string DenCatalog::chip_text(std::string_view stat, double value) {
  for (const StatCaption& s : STATS) {
    if (s.key != stat) continue;
    const long long amount = stat_amount(stat, value);
    // A change that rounds to nothing has no chip: 1.004 is 0.4 percent and gives 0.
    if (amount == 0) return "";
    // Only the plus is added by hand, as to_string() writes the minus itself. A hunger multiplier
    // of 0.8 reads "Hunger drain -20%", a starting growth of 3 "Start growth +3".
    std::string out = std::string(s.caption) + " " + (amount > 0 ? "+" : "") + std::to_string(amount);
    if (stat != "starting_growth") out += "%";
    return out;
  }
  // Stats without a caption in the table have no chip.
  return "";
}

engine::ui::FlowContainer* DenCatalog::chips(engine::Node* parent, const Json& stats, int limit) {
  auto row = std::make_unique<engine::ui::FlowContainer>("TraitChips");
  row->set_h_size_flags(engine::ui::SizeExpandFill);
  row->add_theme_constant_override("h_separation", 6);
  row->add_theme_constant_override("v_separation", 6);
  auto* flow = parent->add_child(std::move(row));
  int shown = 0;
  if (stats.is_object()) {
    // Walking the caption table and not the record fixes the order of the chips, and with it which
    // ones survive the limit.
    for (const StatCaption& s : STATS) {
      // A limit of 0 or less means no limit.
      if (limit > 0 && shown >= limit) break;
      const Json* v = engine::find_key(stats, s.key);
      if (!v || !v->is_number()) continue;
      const double value = v->get<double>();
      const std::string text = chip_text(s.key, value);
      // Skipped before the count goes up, so neutral stats do not use up the limit.
      if (text.empty()) continue;
      const long long amount = stat_amount(s.key, value);
      Color tint = OceanUI::MUTED;
      // Body size keeps the muted colour, as it is presented as neither gain nor loss.
      if (s.key != "size_multiplier") {
        // The amount cannot be 0 here, since such a stat had no text. Damage taken at 0.9 gives
        // -10, which counts as good because lower is better.
        const bool good = s.lower_is_better ? amount < 0 : amount > 0;
        tint = good ? OceanUI::TEAL : OceanUI::DANGER;
      }
      OceanUI::badge(flow, text, tint);
      ++shown;
    }
  }
  // Also reached when the stats are not an object, so the row is never empty.
  if (shown == 0) OceanUI::badge(flow, "Balanced starting form", OceanUI::TEAL);
  return flow;
}

engine::ui::GridContainer* DenCatalog::forms(engine::Node* parent, const VoyageSave& profile, const Action& action,
                                             double width) {
  engine::ui::GridContainer* g = grid(parent, width);
  for (const FormRow& row : VoyageContent::forms()) {
    const FormStatus st = profile.form_status(row.id);
    // Selected is tested before owned, here and in the texts below, so an equipped form is not
    // shown as merely owned.
    const Color tint = st.selected ? OceanUI::GOLD : st.owned ? OceanUI::TEAL : OceanUI::MUTED;
    engine::ui::VBoxContainer* col = card(g, tint);
    col->parent()->set_name("Form_" + row.id);
    auto* header = col->add_child(std::make_unique<engine::ui::HBoxContainer>("CardHeader"));
    engine::ui::Label* name = add_label(header, row.name, 21, OceanUI::PAPER, LabelWrap::Words);
    name->set_h_size_flags(engine::ui::SizeExpandFill);
    OceanUI::badge(header, st.selected ? "EQUIPPED" : st.owned ? "OWNED" : st.unlocked ? "AVAILABLE" : "LOCKED", tint);
    if (!st.owned) OceanUI::badge(col, marks(st.cost), OceanUI::GOLD);
    portrait(col, row.id, 154.0);
    const std::string text = st.selected   ? "Equipped for next hunt"
                             : st.owned    ? "Equip form"
                             : st.unlocked ? "Buy & equip"
                                           : "Locked";
    // The command depends on ownership alone. Forms that are locked or cannot be bought get the
    // purchase command too, but their button is disabled.
    const std::string method = st.owned ? "select_form" : "purchase_form";
    const std::string id = row.id;
    // Unlocked and available are separate: a form that is unlocked but not available still reads
    // "Buy & equip" on a disabled button, and the reason at the foot of the card explains it. The
    // closure copies action, method and id because it runs after this function has returned.
    card_button(col, st.owned ? "shark" : "lock", text, !st.owned && st.available,
                st.selected || (!st.owned && !st.available), id, [action, method, id] {
                  if (action) action(method, id, "forms");
                });
    add_label(col, row.description, 14, OceanUI::MUTED, LabelWrap::Words);
    add_label(col, "BASE FORM TRAITS", 10, OceanUI::TEAL, LabelWrap::SingleLine);
    // A limit of 0 lists every trait that differs from neutral, where the default would stop at
    // four.
    chips(col, row.to_json()["stats"], 0);
    spacer(col);
    if (!st.owned && !st.reason.empty()) add_label(col, st.reason, 13, OceanUI::MUTED, LabelWrap::Words);
  }
  return g;
}

engine::ui::GridContainer* DenCatalog::upgrades(engine::Node* parent, const VoyageSave& profile, const Action& action,
                                                double width) {
  engine::ui::GridContainer* g = grid(parent, width);
  for (const UpgradeRow& row : VoyageContent::upgrades()) {
    const UpgradeStatus st = profile.upgrade_status(row.id);
    engine::ui::VBoxContainer* col = card(g, OceanUI::TEAL);
    col->parent()->set_name("Upgrade_" + row.id);
    OceanUI::illustration(row.id, OceanUI::TEAL, col, 78);
    add_label(col, row.name, 21, OceanUI::PAPER, LabelWrap::Words);
    auto* bar = col->add_child(std::make_unique<engine::ui::HBoxContainer>("LevelBar"));
    bar->add_theme_constant_override("separation", 5);
    // One segment for each level, gold up to the current one: level 2 of 5 gives two gold and
    // three dark.
    for (int64_t i = 0; i < row.max_level; ++i) {
      auto seg =
          std::make_unique<engine::ui::ColorRect>(i < st.level ? OceanUI::GOLD : Color::hex(0x203e4e), "Segment");
      // With no minimum width and the expand flag, the segments share the bar evenly whatever
      // their number.
      seg->set_custom_minimum_size({0, 8});
      seg->set_h_size_flags(engine::ui::SizeExpandFill);
      seg->set_mouse_filter(engine::ui::MouseFilter::Ignore);
      bar->add_child(std::move(seg));
    }
    char level[64];
    std::snprintf(level, sizeof level, "LEVEL %lld / %lld", static_cast<long long>(st.level),
                  static_cast<long long>(row.max_level));
    OceanUI::badge(col, level, OceanUI::GOLD);
    add_label(col, row.description, 14, OceanUI::MUTED, LabelWrap::Words);
    spacer(col);
    // A maxed upgrade has no next level to pay for, so cost and reason are both left out.
    if (!st.maxed) {
      OceanUI::badge(col, marks(st.cost), OceanUI::GOLD);
      if (!st.reason.empty()) add_label(col, st.reason, 13, OceanUI::MUTED, LabelWrap::Words);
    }
    const std::string id = row.id;
    // Highlight and disabled state are opposites of the same flag. The "Fully trained" text does
    // not disable the button; st.available does.
    card_button(col, "training", st.maxed ? "Fully trained" : "Train next level", st.available, !st.available, id,
                [action, id] {
                  if (action) action("purchase_upgrade", id, "upgrades");
                });
  }
  return g;
}

engine::ui::GridContainer* DenCatalog::gear(engine::Node* parent, const VoyageSave& profile, const Action& action,
                                            double width) {
  engine::ui::GridContainer* g = grid(parent, width);
  for (const GearRow& row : VoyageContent::gear()) {
    const GearStatus st = profile.gear_status(row.id);
    // A trophy comes from a guardian and not from the shop, so until it is owned it shows no price
    // and its button stays disabled.
    const bool trophy = st.boss_reward;
    engine::ui::VBoxContainer* col = card(g, st.selected ? OceanUI::GOLD : OceanUI::TEAL);
    col->parent()->set_name("Gear_" + row.id);
    OceanUI::illustration(row.id, trophy ? OceanUI::GOLD : OceanUI::TEAL, col, 82);
    add_label(col, row.name, 21, OceanUI::PAPER, LabelWrap::Words);
    OceanUI::badge(col,
                   st.selected ? "EQUIPPED"
                   : st.owned  ? "OWNED"
                   : trophy    ? "GUARDIAN TROPHY"
                               : "PERK",
                   st.selected || trophy ? OceanUI::GOLD : OceanUI::TEAL);
    add_label(col, row.description, 14, OceanUI::MUTED, LabelWrap::Words);
    spacer(col);
    if (!st.owned) {
      if (!trophy) OceanUI::badge(col, marks(st.cost), OceanUI::GOLD);
      if (!st.reason.empty()) add_label(col, st.reason, 13, OceanUI::MUTED, LabelWrap::Words);
    }
    const std::string text = st.selected ? "Equipped"
                             : st.owned  ? "Equip perk"
                             : trophy    ? "Earn from guardian"
                                         : "Buy & equip";
    // An unowned trophy is given the purchase command as well, and only the disabled state below
    // keeps it from being sent.
    const std::string method = st.owned ? "equip_gear" : "purchase_gear";
    const std::string id = row.id;
    card_button(col, "gear", text, !st.owned && st.available, st.selected || (!st.owned && (trophy || !st.available)),
                id, [action, method, id] {
                  if (action) action(method, id, "gear");
                });
  }
  return g;
}

}  // namespace tavrik
