// The expedition journal's cards and buttons in the hunt and on the shore,
// the guardian portraits and the cache emblems.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/render/Image.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/TextureRect.h"
#include "game/interface/ExpeditionEmblem.h"
#include "game/interface/ExpeditionJournal.h"
#include "game/interface/ExpeditionPortrait.h"
#include "game/interface/OceanUI.h"
#include "game/model/DepthsContent.h"
#include "tests/support/TempFolder.h"

namespace tavrik {
namespace {

using engine::Json;
using engine::Node;
using engine::ui::Button;
using engine::ui::Label;
using engine::ui::RecordingCanvas;
using T = engine::ui::DrawCommand::Type;

// The walk is depth-first and puts a label's own text before its children's, so the list follows
// tree order. n must not be null, because its children are counted without a check.
void collect_labels(const Node* n, std::vector<std::string>& out) {
  if (auto* l = dynamic_cast<const Label*>(n)) out.push_back(l->text());
  for (size_t i = 0; i < n->child_count(); ++i) collect_labels(n->child(i), out);
}
// A null node gives an empty list, so a card that can't be found fails the text expectations
// instead of stopping the run.
std::vector<std::string> labels(const Node* n) {
  std::vector<std::string> out;
  if (n) collect_labels(n, out);
  return out;
}
// The whole text must match: "Unlock" does not match a label that reads "Unlocked".
bool has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Builds a journal page without a window and records each token its buttons send back. A page can
// be built more than once within a test; tracked is not emptied in between.
struct Journal : ::testing::Test {
  std::unique_ptr<engine::ui::VBoxContainer> page = std::make_unique<engine::ui::VBoxContainer>("Page");
  std::vector<std::string> tracked;
  // Each call replaces the page and frees the old tree, so nodes and buttons fetched from an
  // earlier build must not be used afterwards.
  void build(const Json& data) {
    page = std::make_unique<engine::ui::VBoxContainer>("Page");
    ExpeditionJournal::build(page.get(), data, [this](const std::string& token) { tracked.push_back(token); });
  }
  Node* card(const std::string& name) const { return page->find_child(name); }
  // Null comes back for a missing card as well as for a card that has no button called "Track".
  Button* track_of(const std::string& name) const {
    Node* c = card(name);
    return c ? c->find_child_as<Button>("Track") : nullptr;
  }
};

TEST_F(Journal, HuntCardsShowThisHuntsDefeatsAndFinds) {
  // Each guardian stands for one state: the baron is in the account's list, the dredger in this
  // hunt's list, and the leviathan in neither. The cache list holds an unknown id and a repeat, so
  // its three entries count as one.
  build(Json{{"account_bosses", {"barnacle_baron"}},
             {"account_treasures", {"tidebell_chart", "not_a_cache", "tidebell_chart"}},
             {"bosses", {"ironjaw_dredger"}},
             {"treasures", {"lantern_prism"}},
             {"tracked", "boss:ironjaw_dredger"},
             {"crew", false}});
  // The summary counts the account's table ids, each once.
  const auto summary = labels(page->find_child("Summary"));
  // The dredger's defeat in this hunt does not raise the count: account_bosses holds one of the
  // three guardians, whatever bosses says.
  EXPECT_TRUE(has(summary, "1 / 3"));
  EXPECT_TRUE(has(summary, "1 / 6"));
  EXPECT_TRUE(has(summary, "GUARDIANS"));
  auto* meter = page->find_child("Summary")->find_child_as<engine::ui::ProgressBar>("Meter");
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->max_value(), 3.0);
  EXPECT_EQ(meter->value(), 1.0);

  const auto baron = labels(card("Guardian_barnacle_baron"));
  EXPECT_TRUE(has(baron, "OLD SALT PIER"));
  EXPECT_TRUE(has(baron, "The Barnacle Baron"));
  EXPECT_TRUE(has(baron, "ACCOUNT DISCOVERY"));
  // The two escapes are the UTF-8 bytes of a middle dot. The space after them is needed: a hex
  // escape takes in every hex digit that follows, and the B of "Baron" is one.
  EXPECT_TRUE(has(baron, "Unlocked \xC2\xB7 Baron Shell"));
  EXPECT_TRUE(has(baron, "Discovery complete"));
  Button* b = track_of("Guardian_barnacle_baron");
  EXPECT_EQ(b->text(), "Track");
  EXPECT_FALSE(b->is_disabled());
  EXPECT_EQ(b->tooltip_text(), "Mark this guardian on the coast map");

  // Defeated this hunt: "Cleared" and disabled, even though it is the route.
  const auto dredger = labels(card("Guardian_ironjaw_dredger"));
  EXPECT_TRUE(has(dredger, "DEFEATED THIS HUNT"));
  // The dredger is not in account_bosses, so its reward is worded as still to be gained, with the
  // marks beside it.
  EXPECT_TRUE(has(dredger, "Unlock \xC2\xB7 Dredger Fins"));
  EXPECT_TRUE(has(dredger, "+240 shore marks"));
  b = track_of("Guardian_ironjaw_dredger");
  EXPECT_EQ(b->text(), "Cleared");
  EXPECT_TRUE(b->is_disabled());
  EXPECT_EQ(b->tooltip_text(), "Defeated in this hunt");
  EXPECT_TRUE(has(labels(card("Guardian_lantern_leviathan")), "GUARDIAN ENCOUNTER"));

  // Caches: found this hunt, discovered, and sealed by a guardian not beaten in this hunt.
  EXPECT_TRUE(has(labels(card("Cache_lantern_prism")), "FOUND THIS HUNT"));
  EXPECT_EQ(track_of("Cache_lantern_prism")->text(), "Found");
  const auto chart = labels(card("Cache_tidebell_chart"));
  EXPECT_TRUE(has(chart, "DISCOVERED"));
  EXPECT_TRUE(has(chart, "Account discovery complete"));
  EXPECT_TRUE(has(chart, "SUNLIT SHALLOWS"));
  // The baron is in account_bosses but not in bosses, so an earlier defeat leaves this cache
  // sealed for the current hunt.
  const auto seal = labels(card("Cache_baron_seal"));
  EXPECT_TRUE(has(seal, "GUARDED"));
  EXPECT_TRUE(has(seal, "Defeat The Barnacle Baron this hunt"));
  EXPECT_TRUE(has(seal, "First find  +60 marks"));
  EXPECT_EQ(track_of("Cache_baron_seal")->tooltip_text(), "Route leads to a sealed cache; defeat its guardian first");
  // This cache is in no list and shows no guardian, so its card gives a hint on where to look.
  const auto chronicle = labels(card("Cache_current_chronicle"));
  EXPECT_TRUE(has(chronicle, "UNCHARTED"));
  EXPECT_TRUE(has(chronicle, "Follow the deep bluewater schools toward the seabed."));
  EXPECT_EQ(track_of("Cache_current_chronicle")->tooltip_text(), "Mark this cache on the coast map");

  // Track and clear call back with their tokens.
  track_of("Cache_baron_seal")->press();
  track_of("Guardian_lantern_leviathan")->press();
  auto* clear = page->find_child_as<Button>("ClearRoute");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->text(), "Clear tracked route");
  clear->press();
  // A token is "boss:" or "treasure:" plus the id, the same form the "tracked" entry takes, and an
  // empty token clears the route. Comparing the whole list also proves that building the page
  // calls nothing back.
  EXPECT_EQ(tracked, (std::vector<std::string>{"treasure:baron_seal", "boss:lantern_leviathan", ""}));

  // The page's order: summary, lead line, guardians' heading, three guardians,
  // caches' heading, six caches, the clear button.
  ASSERT_EQ(page->child_count(), 1u + 1u + 1u + 3u + 1u + 6u + 1u);
  // Summary, lead line and heading take indices 0 to 2, so guardians fill 3 to 5. The caches'
  // heading is 6, the caches run from 7 to 12, and the clear button is 13.
  EXPECT_EQ(page->child(3)->name(), "Guardian_barnacle_baron");
  EXPECT_EQ(page->child(7)->name(), "Cache_tidebell_chart");
}

TEST_F(Journal, TheTrackedEntryReadsTrackingAndNoRouteHidesTheClearButton) {
  // The lists left out here count as empty, so a caller may pass just the keys it has.
  build(Json{{"account_bosses", Json::array()}, {"tracked", "treasure:dredger_coil"}});
  Button* b = track_of("Cache_dredger_coil");
  EXPECT_EQ(b->text(), "Tracking");
  EXPECT_TRUE(b->is_disabled());
  EXPECT_NE(page->find_child("ClearRoute"), nullptr);
  // A new account: 0 of 3 and 0 of 6, and no route.
  build(Json::object());
  // From here on b points into the page that was just replaced and must not be touched.
  const auto summary = labels(page->find_child("Summary"));
  EXPECT_TRUE(has(summary, "0 / 3"));
  EXPECT_TRUE(has(summary, "0 / 6"));
  EXPECT_EQ(page->find_child("ClearRoute"), nullptr);
  EXPECT_TRUE(has(labels(page.get()), "Chart your next hunt. First discoveries unlock permanent rewards."));
  // Nothing to build into: nothing happens.
  ExpeditionJournal::build(nullptr, Json::object(), nullptr);
}

TEST_F(Journal, ShoreModeReadsTheAccountListsAndNothingIsComplete) {
  // With menu_mode set, bosses and treasures are taken as the account's lists. In a hunt the same
  // entries would turn the baron's button to "Cleared" and the chart's to "Found".
  build(Json{{"menu_mode", true}, {"bosses", {"barnacle_baron"}}, {"treasures", {"tidebell_chart"}}, {"tracked", ""}});
  EXPECT_TRUE(has(labels(page->find_child("Summary")), "1 / 3"));
  EXPECT_TRUE(has(labels(card("Guardian_barnacle_baron")), "ACCOUNT DISCOVERY"));
  EXPECT_FALSE(track_of("Guardian_barnacle_baron")->is_disabled());
  // Every cache with a guardian reads "Guarded by", beaten or not; the sealed
  // one stays trackable.
  const auto seal = labels(card("Cache_baron_seal"));
  // The line naming the guardian stays, but the heading depends on the defeat: the baron is
  // listed, so his cache reads "UNCHARTED", while the dredger is not and its cache reads
  // "GUARDED".
  EXPECT_TRUE(has(seal, "Guarded by The Barnacle Baron"));
  EXPECT_TRUE(has(seal, "UNCHARTED"));
  const auto coil = labels(card("Cache_dredger_coil"));
  EXPECT_TRUE(has(coil, "Guarded by Ironjaw Dredger"));
  EXPECT_TRUE(has(coil, "GUARDED"));
  Button* b = track_of("Cache_dredger_coil");
  EXPECT_FALSE(b->is_disabled());
  b->press();
  EXPECT_EQ(tracked, std::vector<std::string>{"treasure:dredger_coil"});
  // The account's cache is discovered but not found this hunt.
  EXPECT_TRUE(has(labels(card("Cache_tidebell_chart")), "DISCOVERED"));
  EXPECT_EQ(track_of("Cache_tidebell_chart")->text(), "Track");
}

TEST(JournalRegions, NamesFallBackBeyondTheSixRegions) {
  EXPECT_EQ(ExpeditionJournal::region_name(0), "Sunlit Shallows");
  EXPECT_EQ(ExpeditionJournal::region_name(5), "Midnight Trench");
  // -1 and 6 are the nearest values outside the valid range 0 to 5. The casts give the braced list
  // one element type, without which it would not compile.
  for (int64_t bad : {int64_t(-1), int64_t(6), INT64_MAX}) EXPECT_EQ(ExpeditionJournal::region_name(bad), "Open Coast");
}

TEST(JournalPortraits, PathsOnlyFromGuardianIdsAndTheDrawnFallback) {
  EXPECT_EQ(ExpeditionPortrait::relative_path("barnacle_baron"), "art/assets/bosses/barnacle_baron_portrait.png");
  // An id has to equal a guardian's exactly. A cache's id, capitals, or a path that merely begins
  // with a guardian's id all give an empty path.
  for (const char* bad : {"", "../../etc/passwd", "barnacle_baron/../x", "tidebell_chart", "BARNACLE_BARON"})
    EXPECT_EQ(ExpeditionPortrait::relative_path(bad), "") << bad;
  EXPECT_EQ(ExpeditionPortrait::load("../x"), nullptr);
  EXPECT_EQ(ExpeditionPortrait::decode("not a png"), nullptr);

  const engine::testing::TempFolder resources("tavrik_portraits");
  ASSERT_FALSE(resources.path().empty());
  const std::filesystem::path dir = resources.path();
  std::filesystem::create_directories(dir / "art/assets/bosses");
  engine::Image png;
  png.width = 4;
  png.height = 3;
  // Four bytes per pixel: 4 x 3 x 4 = 48 bytes, each set to 200.
  png.rgba.assign(size_t{4} * 3 * 4, 200);
  ASSERT_TRUE(png.save_png((dir / "art/assets/bosses/lantern_leviathan_portrait.png").string()));
  // The baron's shipped portrait is shadowed by one that cannot be read.
  {
    // The stream lives in its own block so that it is closed, and its bytes written out, before
    // the page is built.
    std::ofstream broken(dir / "art/assets/bosses/barnacle_baron_portrait.png", std::ios::binary);
    broken << "not a png";
  }
  ::setenv("TAVRIK_RESOURCE_DIR", dir.c_str(), 1);
  auto page = std::make_unique<engine::ui::VBoxContainer>();
  // Portraits are looked up during this call, so the variable is needed just around it. Left set,
  // it would point later tests in the same process at this folder.
  ExpeditionJournal::build(page.get(), Json::object(), nullptr);
  ::unsetenv("TAVRIK_RESOURCE_DIR");

  // The shipped picture where one exists, scaled to fit...
  Node* leviathan = page->find_child("Guardian_lantern_leviathan");
  auto* picture = leviathan->find_child_as<engine::ui::TextureRect>("Picture");
  ASSERT_NE(picture, nullptr);
  // A width of 4 proves that the picture came from the temporary folder, since shipped portraits
  // are at least 102 wide.
  EXPECT_EQ(picture->image()->width, 4);
  EXPECT_EQ(picture->stretch(), engine::ui::TextureRect::Stretch::KeepAspectCentered);
  // The size is the card's own and does not follow the 4 x 3 picture, so a small image can't
  // shrink the layout.
  EXPECT_EQ(picture->custom_minimum_size(), engine::Vec2(102, 96));
  EXPECT_EQ(leviathan->find_child("PortraitFallback"), nullptr);
  // ...else (missing or unreadable) the guardian's tinted shark drawing.
  Node* baron = page->find_child("Guardian_barnacle_baron");
  auto* fallback = baron->find_child_as<engine::ui::Control>("PortraitFallback");
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->custom_minimum_size(), engine::Vec2(96, 96));
  EXPECT_EQ(baron->find_child("Picture"), nullptr);
}

// The build ships a portrait for every guardian, on the card's dark ground.
TEST(JournalPortraits, EveryGuardianShipsItsPortrait) {
  auto page = std::make_unique<engine::ui::VBoxContainer>();
  ExpeditionJournal::build(page.get(), Json::object(), nullptr);
  for (const BossRow& row : DepthsContent::BOSSES()) {
    // Adds the guardian's id to any failure below. A failed ASSERT ends the whole test, so the
    // guardians after it go unchecked.
    SCOPED_TRACE(row.id);
    Node* card = page->find_child("Guardian_" + row.id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->find_child("PortraitFallback"), nullptr);
    auto* picture = card->find_child_as<engine::ui::TextureRect>("Picture");
    ASSERT_NE(picture, nullptr);
    const auto image = picture->image();
    ASSERT_NE(image, nullptr);
    // 102 x 96 is the picture's minimum size on the card, so at that size no portrait has to be
    // enlarged.
    EXPECT_GE(image->width, 102);
    EXPECT_GE(image->height, 96);
    // Byte 3 is the alpha of the first pixel, so this samples one corner and not the whole image.
    EXPECT_EQ(image->rgba[3], 255) << "an opaque card";
  }
}

TEST(JournalEmblems, EachCacheDrawsItsOwnPictureOverTheBackdrop) {
  // The recorded commands are returned by value because the emblem itself ends with the call.
  auto draw = [](const std::string& id, engine::Vec2 size) {
    ExpeditionEmblem e;
    e.set_treasure(id);
    e.set_size(size);
    RecordingCanvas c;
    e.draw(c);
    return c;
  };
  // A known cache with zero width records nothing at all, not even the backdrop.
  EXPECT_TRUE(draw("baron_seal", {0, 82}).commands().empty());
  // An unknown id still gets the backdrop, which sets the base count of three that real caches
  // must exceed.
  const auto backdrop = draw("kraken_hoard", {82, 82});
  EXPECT_EQ(backdrop.commands().size(), 3u);  // disc and two arcs
  EXPECT_FALSE(ExpeditionEmblem::has_picture("kraken_hoard"));
  std::set<std::string> pictures;
  for (const char* id :
       {"tidebell_chart", "baron_seal", "lantern_prism", "current_chronicle", "dredger_coil", "midnight_crown"}) {
    const auto c = draw(id, {200, 100});
    EXPECT_GT(c.commands().size(), 3u) << id;
    // The shape is the sequence of command types alone. Two emblems that differed just in colour
    // or position would count as the same picture and fail the count of six.
    std::string shape;
    for (const auto& cmd : c.commands()) shape += std::to_string(int(cmd.type)) + ",";
    pictures.insert(shape);
    // A 200 x 100 emblem draws a centred 100 px square: one unit per pixel.
    const auto& disc = c.commands()[0];
    EXPECT_EQ(disc.type, T::Circle);
    // The drawing's origin is its centre: the square's side is the smaller of 200 and 100, and the
    // middle of the emblem is at (100, 50).
    EXPECT_EQ(disc.transform.apply({0, 0}), engine::Vec2(100, 50));
    EXPECT_DOUBLE_EQ(disc.scale(), 1.0);
    EXPECT_EQ(disc.color, ExpeditionEmblem::BACKDROP);
  }
  EXPECT_EQ(pictures.size(), 6u);  // six different pictures
  // The shade is the tint at 32 %.
  ExpeditionEmblem e;
  e.set_treasure("tidebell_chart");
  e.set_tint(engine::ui::Color(1.0f, 0.5f, 0.25f, 0.4f));
  e.set_size({100, 100});
  RecordingCanvas c;
  e.draw(c);
  const auto* sheet = c.of_type(T::Polygon)[0];
  // Each colour channel is multiplied by 0.32: 1.0 gives 0.32, 0.5 gives 0.16 and 0.25 gives 0.08.
  // The tint's alpha of 0.4 is not carried over; the sheet stays opaque.
  EXPECT_TRUE(sheet->color.is_equal_approx({0.32f, 0.16f, 0.08f, 1.0f}));
}

}  // namespace
}  // namespace tavrik
