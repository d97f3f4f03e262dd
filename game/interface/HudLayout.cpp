/*
 * Computes card rectangles from the canvas size and a few flags, keeping no state between calls.
 * `frame` cleans the size, picks widths by breakpoints, places the cards and lets `clear_corners`
 * adjust the top ones last. `stack_in_band` is a separate step that edits the caller's rectangles
 * in place, and `dialog` sizes its panel independently.
 */
#include "game/interface/HudLayout.h"

#include <cmath>

#include "engine/data/Math.h"

namespace tavrik {

using engine::ui::Rect;

namespace {
double at_least_zero(double v) { return v > 0.0 ? v : 0.0; }
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// The top instruments give way to the corner controls above them: a side
// card moves down under a control it meets; the centred score column, whose
// content is narrower than its box, narrows evenly until it clears it.
void clear_corners(HudFrameLayout& o, const std::vector<Rect>& corners, double w) {
  for (const Rect& c : corners) {
    if (!(c.w > 0.0 && c.h > 0.0) || !std::isfinite(c.x + c.y + c.w + c.h)) continue;
    for (Rect* card : {&o.vitals, &o.feast})
      if (card->intersects(c)) card->y = c.y + c.h + HudLayout::GAP;
    if (o.score.intersects(c)) {
      const double centre = w / 2.0;
      // Half the width left between the centre and the control, less the gap. With w 1280 and a
      // control at x = 700, half is 56, so the column becomes 112 wide, from 584 to 696. A control
      // lying across the centre gives a negative half and so a width of zero.
      const double half = c.x >= centre ? c.x - HudLayout::GAP - centre : centre - (c.x + c.w + HudLayout::GAP);
      const double pw = at_least_zero(2.0 * half);
      if (pw < o.score.w) o.score = {(w - pw) / 2.0, o.score.y, pw, o.score.h};
    }
  }
}
}  // namespace

HudFrameLayout HudLayout::frame(const HudFrameInputs& in, const std::vector<Rect>& corners) {
  HudFrameLayout o;
  const double w = at_least_zero(finite_or_zero(in.width));
  const double h = at_least_zero(finite_or_zero(in.height));
  o.compact = w < 1000.0;
  o.short_screen = h < 440.0;
  double iw = 216.0;
  if (w < 800.0) iw = 166.0;
  else if (o.compact) iw = 188.0;
  o.instrument_width = iw;
  // Leaves at least 10 beside each side card: at w 640 the left card ends at 186 and the column,
  // 248 wide, starts at 196.
  const double pw = at_least_zero(std::fmin(290.0, w - 2.0 * (iw + 30.0)));
  const double tw = at_least_zero(std::fmin(470.0, w - 280.0));
  const double xw = at_least_zero(std::fmin(530.0, w - 60.0));
  double gw = at_least_zero(std::fmin(420.0, w - 64.0));
  if (o.short_screen) gw = std::fmax(230.0, pw);
  const double nw = at_least_zero(std::fmin(420.0, w - 64.0));
  // The card starts at 144, so it ends by w - 170, or by w - 214 when the bite button stands at w
  // - 200.
  const double cw = at_least_zero(std::fmin(305.0, w - (in.manual_bite ? 358.0 : 314.0)));

  o.vitals = {MARGIN, 72.0, iw, 84.0};
  o.score = {(w - pw) / 2.0, 45.0, pw, 98.0};
  o.feast = {w - MARGIN - iw, 72.0, iw, 76.0};
  o.boost = {w - 124.0, h - 140.0, 104.0, 120.0};
  o.bite = {w - 200.0, h - 90.0, 68.0, 58.0};
  o.controls = {MARGIN, h - 74.0, 113.0, 54.0};
  o.contract = {144.0, h - 87.0, cw, 67.0};
  o.tip = {(w - tw) / 2.0, h - 157.0, tw, 52.0};
  o.guardian = {(w - gw) / 2.0, o.short_screen ? 72.0 : 170.0, gw, 77.0};
  o.notice = {(w - nw) / 2.0, 0.43 * h, nw, 76.0};
  double toast_y = 165.0;
  if (o.short_screen) toast_y = 162.0;
  else if (in.guardian) toast_y = 258.0;
  o.toast = {(w - xw) / 2.0, toast_y, xw, 48.0};
  o.score_font = o.compact ? 29 : 34;
  // On a short screen the guardian card (72 to 149) shares the centre with the score column (45 to
  // 143), so the score is hidden.
  o.score_visible = !(o.short_screen && in.guardian_reported);
  o.guardian_font = o.short_screen ? 11 : 12;
  clear_corners(o, corners, w);
  return o;
}

void HudLayout::stack_in_band(const std::vector<Rect*>& cards, double ceiling, double floor) {
  auto side_by_side = [](const Rect& a, const Rect& b) { return a.x + a.w <= b.x || b.x + b.w <= a.x; };
  for (size_t i = 1; i < cards.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (cards[j]->intersects(*cards[i])) cards[i]->y = std::fmax(cards[i]->y, cards[j]->y + cards[j]->h + GAP);
  // Runs bottom card first, so each limit uses the final places of the cards below. With floor
  // 300, 60-high cards at 200 and 240 leave the first pass at 200 and 264; here the lower rises to
  // 240 and the upper to 176. The ceiling wins over the gap.
  for (size_t i = cards.size(); i-- > 0;) {
    Rect& card = *cards[i];
    double limit = floor;
    for (size_t k = i + 1; k < cards.size(); ++k)
      if (!side_by_side(card, *cards[k])) limit = std::fmin(limit, cards[k]->y - GAP);
    if (card.y + card.h > limit) card.y = std::fmax(ceiling, std::fmin(card.y, limit - card.h));
  }
}

HudDialogLayout HudLayout::dialog(double width, double height) {
  HudDialogLayout o;
  const double w = at_least_zero(finite_or_zero(width));
  const double h = at_least_zero(finite_or_zero(height));
  o.compact = h < 440.0;
  const double pw = at_least_zero(std::fmin(860.0, w - 32.0));
  const double ph = at_least_zero(std::fmin(640.0, h - 88.0));
  // The 88 taken from the height is 72 above and 16 below: at h 720 the panel runs from 72 to 704.
  o.panel = {(w - pw) / 2.0, std::fmax(72.0, (h - ph) / 2.0), pw, ph};
  o.body_min_width = std::fmax(160.0, pw - 56.0);
  o.grid_columns = grid_columns(w);
  return o;
}

double HudLayout::chart_height(double height) { return engine::clampd(finite_or_zero(height) - 385.0, 200.0, 335.0); }

}  // namespace tavrik
