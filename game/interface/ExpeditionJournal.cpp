/*
 * Builds the journal page top to bottom: two summary tiles, a lead line, a card for each guardian,
 * a card for each cache and, when a route is tracked, a clear button. build() reads the finds from
 * a JSON record and takes names, hints, colours and rewards from the DepthsContent tables, so ids
 * unknown to the tables never get a card. It keeps account finds apart from finds of the current
 * hunt: the first decide rewards and totals, the second decide what counts as finished now. Cards
 * come from _card() and their buttons from _track_button(), which report through the caller's
 * callback.
 */
#include "game/interface/ExpeditionJournal.h"

#include <algorithm>
#include <vector>

#include "engine/data/Text.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/TextureRect.h"
#include "game/interface/ExpeditionEmblem.h"
#include "game/interface/ExpeditionPortrait.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/model/DepthsContent.h"
#include "game/model/VoyageContent.h"

namespace tavrik {

using engine::Json;
using engine::ui::Color;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::Side;
using engine::ui::VBoxContainer;

namespace {

constexpr Color CARD_FILL = Color::hex(0x102936);
constexpr Color PORTRAIT_FILL = Color::hex(0x061721);

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Gives an empty list when the key is missing or holds no array, and skips entries that are not
// strings. Order and duplicates are kept, so callers should test membership rather than count
// entries.
std::vector<std::string> id_list(const Json& record, std::string_view key) {
  std::vector<std::string> out;
  const Json* list = engine::find_key(record, key);
  if (!list || !list->is_array()) return out;
  for (const Json& v : *list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// A colour text that can't be read gives teal. Alpha is forced to 1, so a table colour can't make
// a title see-through; borders set their own alpha from this tint.
Color tint_of(std::string_view hex) {
  bool ok = false;
  const Color c = Color::from_text(hex, &ok);
  return ok ? c.with_alpha(1.0f) : OceanUI::TEAL;
}

// The parent owns the new label; the returned pointer is only borrowed for further setup.
Label* add_label(engine::Node* parent, std::string text, int size, Color tint, LabelWrap wrap) {
  return parent->add_child(OceanUI::label(std::move(text), size, tint, wrap == LabelWrap::Words));
}

Label* filling(Label* l) {
  l->set_h_size_flags(engine::ui::SizeExpandFill);
  return l;
}

template <class Box>
Box* add_box(engine::Node* parent, int separation, std::string name) {
  Box* box = parent->add_child(std::make_unique<Box>(std::move(name)));
  box->add_theme_constant_override("separation", separation);
  return box;
}

// Counts the ids of a table found in a list, each once.
template <class Row>
int count_known(const std::vector<Row>& table, const std::vector<std::string>& list) {
  // Walking the table instead of the list keeps the count within the total: for a table of a and
  // b, the list a, a, x counts 1 and the tile reads "1 / 2".
  int n = 0;
  for (const Row& row : table) n += contains(list, row.id) ? 1 : 0;
  return n;
}

void summary_tile(HBoxContainer* row, std::string_view kind, int count, int total, const std::string& caption) {
  VBoxContainer* tile = ExpeditionJournal::_card(row, OceanUI::TEAL, "Summary_" + caption);
  HBoxContainer* line = add_box<HBoxContainer>(tile, 12, "Count");
  OceanUI::illustration(kind, OceanUI::TEAL, line, 40);
  Label* figure =
      add_label(line, std::to_string(count) + " / " + std::to_string(total), 25, OceanUI::GOLD, LabelWrap::SingleLine);
  figure->set_vertical_alignment(engine::ui::VAlign::Center);
  figure->set_v_size_flags(engine::ui::SizeShrinkCenter);
  add_label(tile, caption, 11, OceanUI::MUTED, LabelWrap::SingleLine);
  auto meter = OceanUI::meter(OceanUI::TEAL);
  meter->set_custom_minimum_size({0, 5});
  // The table size is the bar's maximum, so the bar shows the same fraction as the figure above
  // it.
  meter->set_max(double(total));
  meter->set_value(double(count));
  tile->add_child(std::move(meter));
}

// The action line of a card: its reward note, then its Track button.
void action_row(VBoxContainer* column, std::string note, Color note_tint, const std::string& token, bool complete,
                const std::string& tracked, const std::string& hint, const std::string& done_text,
                const ExpeditionJournal::Track& track) {
  HBoxContainer* row = add_box<HBoxContainer>(column, 12, "Action");
  // The note takes the spare width, which pushes the button to the right end of the row.
  Label* l = filling(add_label(row, std::move(note), 13, note_tint, LabelWrap::SingleLine));
  l->set_vertical_alignment(engine::ui::VAlign::Center);
  ExpeditionJournal::_track_button(row, token, complete, tracked, hint, done_text, track);
}

}  // namespace

std::string ExpeditionJournal::region_name(int64_t index) {
  // Both bounds are tested on the signed value, since a negative index would turn into a huge one
  // in the cast below. With six names, 5 gives "Midnight Trench", while 6 and -1 give the
  // fallback.
  if (index < 0 || index >= int64_t(std::size(REGIONS))) return std::string(REGION_FALLBACK);
  return std::string(REGIONS[size_t(index)]);
}

VBoxContainer* ExpeditionJournal::_card(engine::Node* parent, Color tint, std::string name) {
  auto panel = std::make_unique<engine::ui::PanelContainer>(std::move(name));
  engine::ui::StyleBox box = OceanUI::card(CARD_FILL, 12);
  box.border_color = tint.with_alpha(0.32f);
  box.set_border_width(Side::Left, 3);
  panel->add_theme_stylebox_override("panel", box);
  panel->set_h_size_flags(engine::ui::SizeExpandFill);
  panel->set_clamp_to_canvas(false);
  auto* column = panel->add_child(std::make_unique<VBoxContainer>("Contents"));
  column->add_theme_constant_override("separation", 8);
  column->set_h_size_flags(engine::ui::SizeExpandFill);
  // Handing over the panel moves only its ownership, not the nodes themselves, so the column
  // pointer stays valid for as long as the card is in its parent.
  parent->add_child(std::move(panel));
  return column;
}

engine::ui::Button* ExpeditionJournal::_track_button(engine::Node* parent, const std::string& token, bool complete,
                                                     const std::string& tracked, const std::string& hint,
                                                     const std::string& done_text, const Track& track) {
  // Completion wins over tracking. A finished target shows done_text even if the route still
  // points at it; otherwise a matching token shows "Tracking". The button can be pressed only in
  // the remaining case, "Track".
  const bool tracking = !complete && tracked == token;
  const std::string text = complete ? done_text : tracking ? "Tracking" : "Track";
  // The callback and token are captured by value because the button lives on after build() and the
  // caller's references are gone.
  Track call = track;
  engine::ui::Button* b = OceanUI::action_button(
      "compass", text,
      [call, token] {
        // Calling an empty std::function throws, so a page built without a callback has buttons
        // that do nothing.
        if (call) call(token);
      },
      parent);
  b->set_name("Track");
  b->set_custom_minimum_size({116, 40});
  b->add_theme_font_size_override("font_size", 14);
  b->set_disabled(complete || tracking);
  b->set_tooltip_text(hint);
  return b;
}

// Appends to the parent without clearing it, so calling it twice on the same box gives two pages.
// The cards show the record as it was at the call and don't follow later changes; the caller has
// to rebuild to refresh them.
void ExpeditionJournal::build(VBoxContainer* parent, const Json& data, const Track& track) {
  if (!parent) return;
  // On the shore there is no current hunt, so both hunt lists stay empty. No card then claims a
  // find "this hunt", and no Track button is disabled as complete.
  const bool shore = engine::bool_or(data, "menu_mode", false);
  const std::vector<std::string> hunt_bosses = shore ? std::vector<std::string>{} : id_list(data, "bosses");
  const std::vector<std::string> hunt_treasures = shore ? std::vector<std::string>{} : id_list(data, "treasures");
  // The shore's record names the account's finds `bosses` and `treasures`.
  const std::vector<std::string> account_bosses =
      engine::find_key(data, "account_bosses") ? id_list(data, "account_bosses") : id_list(data, "bosses");
  // The presence of the key decides, not its content: an account_treasures that is there but is no
  // array gives an empty list instead of falling back to treasures.
  const std::vector<std::string> account_treasures =
      engine::find_key(data, "account_treasures") ? id_list(data, "account_treasures") : id_list(data, "treasures");
  // An empty token matches no card, since each card's token starts with "boss:" or "treasure:". It
  // also leaves out the clear button at the end.
  const std::string tracked = engine::text_or(data, "tracked", "");
  const auto& bosses = DepthsContent::BOSSES();
  const auto& treasures = DepthsContent::TREASURES();

  // 1. Summary tiles (account discoveries in both modes).
  HBoxContainer* summary = add_box<HBoxContainer>(parent, 8, "Summary");
  summary_tile(summary, "shark", count_known(bosses, account_bosses), int(bosses.size()), "GUARDIANS");
  summary_tile(summary, "treasure", count_known(treasures, account_treasures), int(treasures.size()), "CACHES");

  // 2. Lead line and 3. the guardians' heading.
  add_label(parent, "Chart your next hunt. First discoveries unlock permanent rewards.", 14, OceanUI::MUTED,
            LabelWrap::Words);
  OceanUI::section_heading("shark", "COAST GUARDIANS", parent);

  // 4. Guardians.
  for (const BossRow& row : bosses) {
    const Color tint = tint_of(row.color);
    // owned means found by the account at some time, defeated means beaten in this hunt. They
    // differ: a guardian beaten only in an earlier hunt is owned but not defeated.
    const bool owned = contains(account_bosses, row.id);
    const bool defeated = contains(hunt_bosses, row.id);
    VBoxContainer* card = _card(parent, tint, "Guardian_" + row.id);

    HBoxContainer* head = add_box<HBoxContainer>(card, 12, "Head");
    auto portrait = std::make_unique<engine::ui::PanelContainer>("Portrait");
    engine::ui::StyleBox frame = OceanUI::card(PORTRAIT_FILL, 3);
    frame.border_color = tint.with_alpha(0.55f);
    portrait->add_theme_stylebox_override("panel", frame);
    portrait->set_custom_minimum_size({108, 102});
    portrait->set_h_size_flags(engine::ui::SizeShrinkBegin);
    portrait->set_v_size_flags(engine::ui::SizeShrinkCenter);
    portrait->set_clamp_to_canvas(false);
    if (engine::ui::ImagePtr image = ExpeditionPortrait::load(row.id)) {
      auto picture = std::make_unique<engine::ui::TextureRect>("Picture");
      picture->set_image(std::move(image));
      picture->set_expand(true);
      picture->set_stretch(engine::ui::TextureRect::Stretch::KeepAspectCentered);
      picture->set_custom_minimum_size({102, 96});
      picture->set_mouse_filter(engine::ui::MouseFilter::Ignore);
      portrait->add_child(std::move(picture));
    } else {
      // The glyph is added through a raw pointer to the frame, so the frame may be moved into the
      // head row only after this branch.
      OceanUI::illustration("shark", tint, portrait.get(), 96)->set_name("PortraitFallback");
    }
    head->add_child(std::move(portrait));

    VBoxContainer* titles = add_box<VBoxContainer>(head, 5, "Titles");
    titles->set_h_size_flags(engine::ui::SizeExpandFill);
    add_label(titles, engine::text::to_upper(region_name(row.region)), 10, OceanUI::MUTED, LabelWrap::Words);
    add_label(titles, row.name, 22, tint, LabelWrap::Words);
    // The most recent fact wins the caption, but the badge's colour follows ownership alone.
    OceanUI::badge(titles,
                   defeated ? "DEFEATED THIS HUNT"
                   : owned  ? "ACCOUNT DISCOVERY"
                            : "GUARDIAN ENCOUNTER",
                   owned ? OceanUI::TEAL : tint);

    add_label(card, row.hint, 14, OceanUI::MUTED, LabelWrap::Words);

    HBoxContainer* reward = add_box<HBoxContainer>(card, 7, "Reward");
    OceanHUDGlyph* armor = OceanUI::glyph("armor", OceanUI::GOLD, reward);
    armor->set_custom_minimum_size({22, 22});
    armor->set_v_size_flags(engine::ui::SizeShrinkCenter);
    // A guardian without gear, an id the gear table doesn't resolve and an item with an empty name
    // all end in the words "Guardian gear".
    const auto gear = row.gear.empty() ? std::nullopt : VoyageContent::gear_item(row.gear);
    const std::string gear_name = gear && !gear->name.empty() ? gear->name : "Guardian gear";
    filling(add_label(reward, (owned ? "Unlocked \xC2\xB7 " : "Unlock \xC2\xB7 ") + gear_name, 14,
                      owned ? OceanUI::TEAL : OceanUI::PAPER, LabelWrap::Words));

    // The note depends on owned but the button on defeated. A guardian already in the account
    // shows "Discovery complete" and can still be tracked until it is beaten in this hunt.
    action_row(card, owned ? "Discovery complete" : "+" + std::to_string(row.reward_marks) + " shore marks",
               owned ? OceanUI::TEAL : OceanUI::GOLD, "boss:" + row.id, defeated, tracked,
               defeated ? "Defeated in this hunt" : "Mark this guardian on the coast map", "Cleared", track);
  }

  // 5. The caches' heading and 6. the caches.
  OceanUI::section_heading("treasure", "HIDDEN CACHES", parent);
  for (const TreasureRow& row : treasures) {
    const Color tint = tint_of(row.color);
    const std::string& required = row.requires_boss;
    // In a hunt the guardian must be beaten in that same hunt; an account victory doesn't unlock
    // the cache. On the shore the account's list is used instead. A cache that names no guardian
    // is never locked.
    const bool locked = !required.empty() && !contains(shore ? account_bosses : hunt_bosses, required);
    const bool owned = contains(account_treasures, row.id);
    const bool found = contains(hunt_treasures, row.id);
    VBoxContainer* card = _card(parent, tint, "Cache_" + row.id);

    HBoxContainer* head = add_box<HBoxContainer>(card, 10, "Head");
    auto emblem = std::make_unique<ExpeditionEmblem>();
    emblem->set_treasure(row.id);
    emblem->set_tint(tint);
    emblem->set_custom_minimum_size({82, 82});
    emblem->set_h_size_flags(engine::ui::SizeShrinkBegin);
    emblem->set_v_size_flags(engine::ui::SizeShrinkCenter);
    head->add_child(std::move(emblem));
    VBoxContainer* titles = add_box<VBoxContainer>(head, 4, "Titles");
    titles->set_h_size_flags(engine::ui::SizeExpandFill);
    add_label(titles, engine::text::to_upper(region_name(row.region)), 10, OceanUI::MUTED, LabelWrap::Words);
    add_label(titles, row.name, 20, owned ? OceanUI::TEAL : OceanUI::PAPER, LabelWrap::Words);
    // Checked in this order, a cache found in an earlier hunt reads "DISCOVERED" even while its
    // guardian still seals it in this one.
    OceanUI::badge(titles,
                   found    ? "FOUND THIS HUNT"
                   : owned  ? "DISCOVERED"
                   : locked ? "GUARDED"
                            : "UNCHARTED",
                   owned ? OceanUI::TEAL : tint);

    // The table's hint is the default. On the shore a guarded cache names its guardian even if the
    // account has beaten it; in a hunt the guardian is named only while the cache is locked, and
    // the hint returns once it falls. A guardian id without a row gets a generic wording.
    std::string note = row.hint;
    if (!required.empty()) {
      const BossRow guardian = DepthsContent::boss(required);
      if (shore) note = "Guarded by " + (guardian.empty() ? std::string("a guardian") : guardian.name);
      else if (locked)
        note = "Defeat " + (guardian.empty() ? std::string("its guardian") : guardian.name) + " this hunt";
    }
    add_label(card, note, 14, OceanUI::MUTED, LabelWrap::Words);

    // A lock changes only the tooltip. The button is disabled by found or by tracking, so a route
    // to a sealed cache can still be set.
    action_row(card,
               owned ? "Account discovery complete" : "First find  +" + std::to_string(row.reward_marks) + " marks",
               owned ? OceanUI::TEAL : OceanUI::GOLD, "treasure:" + row.id, found, tracked,
               locked ? "Route leads to a sealed cache; defeat its guardian first" : "Mark this cache on the coast map",
               "Found", track);
  }

  // 7. Clearing the route.
  if (!tracked.empty()) {
    // Copied for the same reason as in _track_button(): the press comes long after build() has
    // returned.
    Track call = track;
    engine::ui::Button* clear = OceanUI::action_button(
        "close", "Clear tracked route",
        [call] {
          if (call) call("");
        },
        parent);
    clear->set_name("ClearRoute");
  }
}

}  // namespace tavrik
