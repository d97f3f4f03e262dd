// Placeholder so the HUD and the shore link while the journal is being written.
#include "game/interface/ExpeditionJournal.h"

namespace tavrik {

void ExpeditionJournal::build(engine::ui::VBoxContainer*, const engine::Json&, Track) {}

}  // namespace tavrik
