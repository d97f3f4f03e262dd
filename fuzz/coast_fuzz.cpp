// The coast data file: any text either loads or gives one of the two load
// errors; a world that loads answers every query without trouble, from a
// fixed spread of points (past both ends, above the sky, at the seabed).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "game/model/CoastData.h"

using engine::Vec2;
using tavrik::CoastData;

// Loads the input as a coast, stops early if it was rejected, and otherwise runs the queries over
// points, growth values, sites and regions in turn. Query results are discarded, so apart from the
// load error check a failure shows only as a crash, a hang or a sanitizer report. The coast is
// built anew on each call, so no input affects the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CoastData coast = CoastData::from_text(text);
  if (!coast.load_error.empty()) {
    if (coast.load_error != CoastData::UNREADABLE_ERROR && coast.load_error != CoastData::INCOMPLETE_ERROR) {
      std::fprintf(stderr, "unexpected load error: %s\n", coast.load_error.c_str());
      std::abort();
    }
    return 0;
  }
  const double width = coast.width_or(CoastData::WORLD_WIDTH_FALLBACK);
  // With a width of 200 these are -50, 0, 0.5, 50, 100, 199.5, 200 and 250.
  const double xs[] = {-50.0, 0.0, 0.5, width * 0.25, width * 0.5, width - 0.5, width, width + 50.0};
  const double ys[] = {-500.0, -20.0, coast.surface() - 1.0, coast.surface(), 10.0, coast.sky_ceiling() + 5.0};
  for (double x : xs) {
    (void)coast.floor_at(x);
    (void)coast.character_floor_at(x);
    (void)coast.surface_kind_at(x);
    (void)coast.region_at(x);
    (void)coast.threat_tier(x);
    (void)coast.nearest_water_x(x, 1.0);
    for (double y : ys) {
      const Vec2 p{x, y};
      (void)coast.biome_at(p);
      (void)coast.launch_impulse_at(p);
      (void)coast.in_water(p, 0.5);
      (void)coast.valid_position(p, 0.5);
      (void)coast.character_position(p, 0.5);
      (void)coast.point_is_clear(p, 0.5);
      // Mirrored across the width, so a move from x = -50 spans the whole world, while one from
      // the middle is purely vertical.
      const Vec2 q{width - x, y * 0.5};
      (void)coast.character_move(p, q, 0.6);
      (void)coast.move_circle(p, q, 0.6);
      (void)coast.clear_line(p, q);
      (void)coast.clear_actor_line(p, q);
    }
  }
  for (double growth : {0.0, 1.0, 50.0, 1e6}) {
    (void)coast.next_meal(growth);
    for (const auto& s : coast.species) (void)coast.can_eat(s.id, growth);
  }
  for (const auto& site : coast.sites) {
    (void)coast.site_ready(site, 10.0, 1, false);
    (void)coast.site_requirement_text(site, 10.0, 1);
    (void)coast.site_position(site);
  }
  // Runs one index past each end: 3 regions give -1 to 3. Without the signed cast, -1 would
  // compare as a huge unsigned number and the loop would never run.
  for (int64_t i = -1; i <= static_cast<int64_t>(coast.regions.size()); ++i) (void)coast.sites_for_region(i);
  return 0;
}
