/*
 * Builds the underwater scene of a hunt and redraws it from the simulation state. build() runs as
 * a coroutine that loads the models, fills the species table and raises built_ near its end; until
 * then update_view() and apply_profile() only store what they are given. The set_ methods hand
 * over copies or flags that the next update_view() reads. update_view() moves the cameras first,
 * because streaming, culling and the backdrop all use the new view, and then places the hero, the
 * scenery and the fish. A graphics change runs the same path once more with a zero time step.
 */
#include "game/view/OceanView.h"

#include "engine/render/SkinnedBatch.h"

#include <algorithm>
#include <cmath>

#include "engine/data/AssetPaths.h"
#include "engine/render/ShippedShader.h"
#include "game/art/BossArt.h"
#include "game/art/WildLifeArt.h"
#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "engine/render/BackdropRect.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/ui/UiWindow.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/view/BloodClouds.h"
#include "game/view/ViewSharkModel.h"

namespace tavrik {

using engine::clampd;
using engine::Rect2;
using engine::Vec2;

namespace {

constexpr float DEG = float(engine::PI / 180.0);
constexpr double SCENE_FRONT_Z = -2.2;
const glm::vec3 HUNTER_TINT{0.83f, 0.88f, 0.72f};
const glm::vec3 HUNTER_ATTACK_TINT{1.0f, 0.63f, 0.43f};
const glm::vec3 HURT_TINT{1.0f, 0.62f, 0.62f};

// The order must match the initializer of backdrop_uniforms_ in build(), since these values index
// that array.
enum BackdropUniform { Depth, Surface, Deep, Hunger, Travel, Span };

// Lifts a water position onto the z = 0 plane, where the hero swims; callers add their own z
// offset.
glm::vec3 from_vec2(Vec2 v) { return {float(v.x), float(v.y), 0.0f}; }

// Copies a handed list element by element over the last one's elements: the
// ones it no longer needs wait in spare with their texts' buffers and are
// written over first when the list grows again, so the copy allocates nothing
// once the list has been as long.
template <class T>
void copy_over(std::vector<T>& into, std::vector<T>& spare, const std::vector<T>& from) {
  // Surplus elements leave from the back, so a list that shrinks keeps its first elements in
  // place.
  while (into.size() > from.size()) {
    spare.push_back(std::move(into.back()));
    into.pop_back();
  }
  while (into.size() < from.size() && !spare.empty()) {
    into.push_back(std::move(spare.back()));
    spare.pop_back();
  }
  // The list can still be short once spare runs out. With 3 elements, 1 spare and 5 handed in, it
  // grows to 4, those 4 are assigned over, and the fifth is copy-constructed by the insert. The
  // source must not be the destination itself, which is why the callers compare addresses first.
  const size_t kept = into.size();
  for (size_t i = 0; i < kept; ++i) into[i] = from[i];
  into.insert(into.end(), from.begin() + std::ptrdiff_t(kept), from.end());
}

}  // namespace

OceanView::OceanView() : engine::Node3D("OceanView") {
  // add_hunter() stops at HUNTER_LIMIT, so this vector does not reallocate later. The other sizes
  // are starting capacities, not limits.
  hunters_.reserve(HUNTER_LIMIT);
  guardian_states_.reserve(8);
  wildlife_states_.reserve(96);
  wildlife_projectiles_.reserve(32);
  spare_guardians_.reserve(8);
  spare_wildlife_.reserve(96);
  spare_wildlife_shots_.reserve(32);
  collected_.reserve(12);
}

OceanView::~OceanView() = default;

// Returns null for a file that is absent, unreadable or not parseable; only the last case is
// logged here. The caller turns null into its own load_error text.
std::shared_ptr<engine::Model> OceanView::load_model(const std::string& relative) const {
  const std::string path = engine::asset_path(relative);
  engine::FileSystem& fs = engine::file_system();
  if (!fs.exists(path)) return nullptr;
  engine::FsReadResult read = fs.read_file(path);
  if (!read) return nullptr;
  std::string error;
  auto model =
      engine::Model::load_glb_memory(reinterpret_cast<const uint8_t*>(read->data()), read->size(), relative, &error);
  if (!model) engine::Log::error("The model " + relative + " could not be read: " + error);
  return model;
}

// ------------------------------------------------------------------- build

engine::Task<bool> OceanView::build(const CoastData& world, Reporter report) {
  // The view keeps this pointer, and species_ keeps pointers to rows inside it, so the world must
  // outlive the view and its species list must stay in place.
  coast = &world;
  cameras_.set_world(&world);
  // A fixed seed makes the splash random sequence start the same way after each build.
  rng_.set_seed(SPLASH_SEED);
  load_error.clear();
  refresh_screen();

  // The water behind everything, on a 2D layer under the 3D scene.
  backdrop_material_ = std::make_shared<engine::ShaderMaterial>(engine::shipped_shader("shaders/OceanBackdrop"));
  backdrop_material_->set_uniform("water_y", float(world.surface()));
  {
    const std::shared_ptr<const engine::Shader>& shader = backdrop_material_->shader();
    // Gives -1 when the material has no shader, so the lookups below work without one.
    auto index = [&](const char* name) { return shader ? shader->uniform_index(name) : -1; };
    // Resolved once here so that the per-frame writes go by index instead of by name.
    backdrop_uniforms_ = {index("depth"),        index("region_surface"), index("region_deep"),
                          index("hunger_ratio"), index("travel"),         index("view_span")};
  }
  auto backdrop = std::make_unique<engine::BackdropRect>("OceanBackdrop");
  backdrop->layer = -10;
  backdrop->material = backdrop_material_;
  backdrop_ = add_child(std::move(backdrop));

  auto environment = std::make_unique<engine::WorldEnvironment>("OceanEnvironment");
  environment->settings.ambient_color = {0.54f, 0.78f, 0.87f};
  environment->settings.ambient_energy = 0.62f;
  environment->settings.tone_map = engine::ToneMap::Filmic;
  // No fog: the backdrop deepens the water itself and the distant reef layers
  // carry their own water tint, so the play area stays clear at every depth.
  environment->settings.fog_enabled = false;
  environment_ = add_child(std::move(environment));

  auto sun = std::make_unique<engine::DirectionalLight3D>("Sun");
  sun->set_rotation({-46.0f * DEG, -22.0f * DEG, -12.0f * DEG});
  sun->color = {1.0f, 0.93f, 0.73f};
  sun->energy = 1.1f;
  sun_ = add_child(std::move(sun));
  auto rim = std::make_unique<engine::DirectionalLight3D>("RimLight");
  rim->set_rotation({20.0f * DEG, 146.0f * DEG, 0.0f});
  rim->color = {0.32f, 0.64f, 0.81f};
  rim->energy = 0.42f;
  rim_ = add_child(std::move(rim));

  auto display = std::make_unique<engine::Camera3D>("DisplayCamera");
  display->set_orthographic(float(cameras_.display_size()), float(ViewCameras::NEAR_PLANE),
                            float(ViewCameras::FAR_PLANE));
  display->make_current();
  camera = add_child(std::move(display));
  camera->make_current();
  auto simulation = std::make_unique<engine::Camera3D>("SimulationCamera");
  simulation->set_orthographic(float(ViewCameras::SIMULATION_SIZE), float(ViewCameras::NEAR_PLANE),
                               float(ViewCameras::FAR_PLANE));
  simulation_camera_ = add_child(std::move(simulation));
  cameras_.set_view_distance(view_distance_);
  sync_camera_nodes();

  scenery_material_ = std::make_shared<engine::StandardMaterial>();
  scenery_material_->vertex_color_as_albedo = true;
  scenery_material_->roughness = 0.94f;
  scenery_material_->flags.both_faces = true;
  scenery_ = std::make_unique<CoastScenery>(this, world, scenery_material_);

  // The six baked coast scenes, one frame apart.
  for (int index = 0; index < 6; ++index) {
    // Six scenes are loaded even when the world lists fewer regions; the progress text then just
    // has no name.
    const std::string name = size_t(index) < world.regions.size() ? world.regions[size_t(index)].name : std::string();
    if (report) report(double(index + 1) / BUILD_STEPS, "Opening " + name);
    // Waits a frame so the progress text can be drawn before the load blocks. Outside a tree there
    // is no frame to wait for, and the build runs straight through.
    if (tree()) co_await tree()->next_frame();
    auto model = load_model("art/assets/coast_" + std::to_string(index) + ".glb");
    // On failure the nodes added so far stay attached, but built_ has not been raised by this
    // build, and load_error tells the caller why.
    if (!model) {
      load_error = std::string(COAST_MISSING);
      co_return false;
    }
    engine::Node3D* scene = add_child(model->instantiate());
    // Sentinels for an empty extent: front stays at -1e30 and min_x above max_x when the scene
    // holds no mesh.
    double front = -1e30, min_x = 1e30, max_x = -1e30;
    engine::for_each_node_of<engine::MeshInstance3D>(scene, [&](engine::MeshInstance3D* mesh) {
      mesh->set_material_override(scenery_material_);
      mesh->cast_shadows = false;
      if (!mesh->mesh()) return;
      const engine::Transform3D t = mesh->global_transform();
      const engine::Aabb box = mesh->mesh()->aabb();
      // All eight corners are transformed because a rotated node can move any of them to the
      // extreme position.
      for (int c = 0; c < 8; ++c) {
        const glm::vec3 p = t.xform(box.corner(c));
        front = std::max(front, double(p.z));
        min_x = std::min(min_x, double(p.x));
        max_x = std::max(max_x, double(p.x));
      }
    });
    // Slides the scene along z until its foremost point lies at SCENE_FRONT_Z. With front at 1.5
    // the shift is -3.7, which puts that point at -2.2, beyond the fish layers at -0.30 to -0.75.
    // A scene without meshes is left where it is.
    if (front > -1e29) scene->set_position(scene->position() + glm::vec3(0.0f, 0.0f, float(SCENE_FRONT_Z - front)));
    if (min_x > max_x) min_x = max_x = 0.0;
    scenery_->add_baked(scene, min_x, max_x);
  }

  // Every species: its row and culling extent.
  species_.clear();
  species_.reserve(world.species.size());
  for (const CoastSpeciesRow& row : world.species) {
    FishSpecies s;
    s.row = &row;
    s.reef_shark = row.id == "reef_shark";
    // Half-size allowance for culling, in world units: a fish of length 2 gets 1.8, a reef shark
    // of the same length 4.0. Too small a value would make a fish vanish while part of it is still
    // on screen.
    s.extent = row.length * (s.reef_shark ? 1.75 : 0.65) + 0.5;
    species_.push_back(s);
  }

  fish_material_ = std::make_shared<engine::ShaderMaterial>(engine::shipped_shader("shaders/FishSkin"));
  fish_clock_uniform_ = fish_material_->shader() ? fish_material_->shader()->uniform_index("clock") : -1;

  // One instanced batch per species but the reef shark, one frame apart.
  const float batch_width = float(world.width_or(CoastData::WORLD_WIDTH_FALLBACK));
  int step = FIRST_FISH_STEP;
  // The reef shark gets no batch: draw_fish() shows it with posed models from the hunters_ pool,
  // and s.batch stays null for it.
  for (FishSpecies& s : species_) {
    if (s.reef_shark) continue;
    // The step is capped, so a world with more species than planned steps does not push the
    // progress past LAST_FISH_STEP.
    if (report) report(double(std::min(step, int(LAST_FISH_STEP))) / BUILD_STEPS, "Bringing in " + s.row->name);
    ++step;
    if (tree()) co_await tree()->next_frame();
    auto model = load_model("art/assets/arcade/" + s.row->id + ".glb");
    if (!model) {
      load_error = std::string(FISH_MISSING);
      co_return false;
    }
    std::unique_ptr<engine::Node3D> instance = model->instantiate();
    engine::MeshInstance3D* first = nullptr;
    engine::for_each_node_of<engine::MeshInstance3D>(instance.get(), [&](engine::MeshInstance3D* m) {
      // Only the first node that has a mesh is used; a batch draws a single mesh, so further ones
      // in the file are ignored.
      if (!first && m->mesh()) first = m;
    });
    if (!first) {
      load_error = std::string(FISH_WITHOUT_MESH);
      co_return false;
    }
    auto mm = std::make_shared<engine::MultiMesh>(first->mesh());
    mm->set_instance_count(fish_capacity_);
    // The colour is written here and not per frame: draw_fish() skips floats 12 to 15 of each
    // instance, so a resized buffer has to be whitened again.
    for (int i = 0; i < fish_capacity_; ++i) mm->set_instance_color(i, glm::vec4(1.0f));
    // Nothing is drawn until draw_fish() sets the count of instances it has filled.
    mm->set_visible_instance_count(0);
    auto batch = std::make_unique<engine::MultiMeshInstance3D>("Fish_" + s.row->id);
    batch->set_multimesh(mm);
    batch->set_material_override(fish_material_);
    batch->cast_shadows = false;
    // Bounds over the whole coast: the batch is never culled away.
    batch->custom_aabb = engine::Aabb{{-10.0f, -380.0f, -10.0f}, {batch_width + 20.0f, 660.0f, 25.0f}};
    s.batch = add_child(std::move(batch));
    s.count = 0;
    const double mesh_length = s.row->mesh_length;
    // Brings the mesh to the species' length: length 3 with a mesh length of 1.5 gives 2. A mesh
    // length that is zero, negative or not finite falls back to 1 instead of dividing by it.
    s.scale = std::isfinite(mesh_length) && mesh_length > 0.0 ? s.row->length / mesh_length : 1.0;
  }

  if (report) report(16.0 / BUILD_STEPS, "Waking the shark");
  if (tree()) co_await tree()->next_frame();
  {
    auto model = std::make_unique<ViewSharkModel>();
    model->set_name("HeroShark");
    model->model_path = shark_model_path;
    ViewSharkModel* h = add_child(std::move(model));
    h->build();
    // Takes over a pause that was set before the hero existed; add_hunter() does the same for its
    // models.
    h->animating = !actors_paused_;
    hero = h;
    if (!h->skeleton) {
      load_error = std::string(SHARK_MISSING);
      co_return false;
    }
  }
  // A starting pool only; draw_fish() adds hunters when more reef sharks are in view.
  for (int k = 0; k < START_HUNTERS; ++k) add_hunter();

  boss_art_ = add_child(std::make_unique<BossArt>());
  wildlife_art_ = add_child(std::make_unique<WildLifeArt>());
  blood_ = add_child(std::make_unique<BloodClouds>());

  scenery_->build_relics();
  scenery_->build_site_markers();
  scenery_->build_reef_layers();
  splashes_.build(this);
  scenery_->build_launch_markers();

  // Must come before apply_graphics(), because apply_profile() returns early while built_ is false
  // and would leave the new nodes untuned.
  built_ = true;
  apply_graphics(graphics_);

  if (report) report(18.0 / BUILD_STEPS, "Filling the coastal waters");
  if (tree()) co_await tree()->next_frame();
  co_return true;
}

// Extends the pool by one hidden model, or returns null at HUNTER_LIMIT. The model is registered
// with the feast effect and the shared batch here, so each hunter must be created through this
// method to be drawn and lit like the rest.
ViewSharkModel* OceanView::add_hunter() {
  if (int(hunters_.size()) >= HUNTER_LIMIT) return nullptr;
  auto model = std::make_unique<ViewSharkModel>();
  model->set_name("Hunter_" + std::to_string(hunters_.size()));
  model->model_path = shark_model_path;
  model->hide();
  model->animating = !actors_paused_;
  ViewSharkModel* h = add_child(std::move(model));
  h->build();
  h->set_tint(HUNTER_TINT);
  hunter_feast_.register_root(h);
  hunters_.push_back(h);
  // All hunters draw through one posed batch (one draw per look, not three
  // per model); it poses them after they animate, so it stays behind them.
  if (!hunter_batch_) hunter_batch_ = add_child(std::make_unique<engine::SkinnedBatch>("HunterBatch"));
  hunter_batch_->add_member(h);
  // Index -1 moves the batch to the end of the children, past the hunter just added.
  move_child(hunter_batch_, -1);
  return h;
}

// ---------------------------------------------------------------- graphics

void OceanView::apply_graphics(const engine::Json& settings) { apply_profile(GraphicsSettings::profile(settings)); }
void OceanView::apply_graphics(const GraphicsPreferences& settings) {
  apply_profile(GraphicsSettings::profile(settings));
}

// Stores the profile first, then pushes it into the nodes if they exist. The stored values are
// what build() applies at its end.
void OceanView::apply_profile(const GraphicsProfile& p) {
  graphics_.preset = p.preset;
  graphics_.view_distance = p.view_distance;
  view_distance_ = p.view_distance;
  particle_budget_ = p.particle_budget;
  scenery_padding_ = p.scenery_padding;
  msaa_ = p.msaa;
  // The sample count belongs to the renderer and not to a node of this view, so it does not wait
  // for the build.
  if (is_inside_tree()) engine::active_renderer().set_msaa(p.msaa);
  if (!built_) return;  // the build applies these again at its end
  backdrop_material_->set_uniform("detail_level", p.water_detail);
  if (blood_) blood_->set_quality(p.water_detail);
  cameras_.set_view_distance(view_distance_);
  refresh_screen();
  // Refits around the player last drawn; before the first update there is none, and the simulation
  // camera's position serves instead.
  cameras_.refit_display(last_player_ ? last_player_->position : cameras_.simulation_position());
  sync_camera_nodes();
  splashes_.end_from(particle_budget_);
  // The player and ecosystem are the ones last passed to update_view(), held by pointer, so they
  // must still be alive when graphics change. redrawing_ stops a nested redraw and tells
  // write_backdrop() to keep its colours.
  if (last_player_ && last_ecosystem_ && !redrawing_) {
    // Shows the new look at once, even while a solo hunt is paused.
    redrawing_ = true;
    update_view(0.0, *last_player_, *last_ecosystem_, collected_);
    redrawing_ = false;
  }
}

// ---------------------------------------------------- cameras and rectangles

void OceanView::refresh_screen() const {
  // The window's canvas size wins whenever there is a window with a positive size; the size from
  // set_screen_size() is only the fallback. It is const so that the query methods can call it, and
  // it changes cameras_ all the same.
  if (engine::SceneTree* t = tree()) {
    if (engine::ui::UiWindow* window = engine::ui::UiWindow::for_tree(t)) {
      const Vec2 s = window->canvas_size();
      if (s.x > 0.0 && s.y > 0.0) {
        cameras_.set_screen_size(s);
        return;
      }
    }
  }
  cameras_.set_screen_size(screen_size_);
}

const ViewCameras& OceanView::cameras() const {
  // Reads the size again on each query, so a resize between two updates already counts in the
  // conversions and rectangles.
  refresh_screen();
  return cameras_;
}

// Copies the computed cameras onto the scene nodes. Call it after any change to cameras_, or the
// picture keeps the old framing. Either node may still be null before the build.
void OceanView::sync_camera_nodes() {
  if (camera) {
    camera->size = float(cameras_.display_size());
    camera->set_position(from_vec2(cameras_.display_position()) + glm::vec3(0, 0, float(ViewCameras::CAMERA_Z)));
  }
  if (simulation_camera_) {
    simulation_camera_->size = float(cameras_.simulation_size());
    simulation_camera_->set_position(from_vec2(cameras_.simulation_position()) +
                                     glm::vec3(0, 0, float(ViewCameras::CAMERA_Z)));
  }
}

void OceanView::set_screen_size(Vec2 size) {
  screen_size_ = size;
  refresh_screen();
}

Vec2 OceanView::screen_to_water(Vec2 screen_position) const { return cameras().screen_to_water(screen_position); }

void OceanView::snap_camera(Vec2 at) {
  refresh_screen();
  cameras_.snap(at);
  sync_camera_nodes();
  // Moves the hero along with the camera, so the two agree even before the next update_view().
  if (hero && at.is_finite()) hero->set_position(from_vec2(at));
}

// Before the build the rectangles are empty and no point counts as visible.
Rect2 OceanView::simulation_water_rect(double margin) const {
  return built_ ? cameras().simulation_rect(margin) : Rect2();
}
Rect2 OceanView::draw_water_rect(double margin) const { return built_ ? cameras().draw_rect(margin) : Rect2(); }
Rect2 OceanView::visible_water_rect(double margin) const { return built_ ? cameras().visible_rect(margin) : Rect2(); }
bool OceanView::is_water_visible(Vec2 at, double padding) const { return built_ && cameras().is_visible(at, padding); }

// ---------------------------------------------------------------- per step

void OceanView::write_backdrop(const SharkController& player, double dt) {
  // Turns the player's depth into a share, with y falling downwards: y = -54.5 gives 42.5 / 85 =
  // 0.5. Anything above y = -12 gives 0, and 0.93 is reached at about y = -91.
  const double depth = clampd((-player.position.y - 12.0) / 85.0, 0.0, 0.93);
  backdrop_material_->set_uniform(backdrop_uniforms_[Depth], float(std::isfinite(depth) ? depth : 0.0));
  // Clamped to the table's range, so a region number outside 0 to 11 uses the nearest row.
  const int64_t region = coast ? engine::clampi(coast->region_at(player.position.x), 0, 11) : 0;
  const RegionWater& water = REGION_WATER[size_t(region)];
  // The blend weight towards the region's colours. A graphics redraw keeps the current colours
  // (0), an ordinary update without elapsed time jumps to the target (1), and the rest ease over.
  // redrawing_ must be tested first, because a redraw also passes dt = 0 and would otherwise jump.
  const double t = redrawing_ ? 0.0 : (dt <= 0.0 ? 1.0 : engine::smoothing_weight(1.4, dt));
  region_surface_ = blended(region_surface_, hex_color(water.surface), t);
  region_deep_ = blended(region_deep_, hex_color(water.deep), t);
  backdrop_material_->set_uniform(backdrop_uniforms_[Surface], region_surface_);
  backdrop_material_->set_uniform(backdrop_uniforms_[Deep], region_deep_);
  backdrop_material_->set_uniform(backdrop_uniforms_[Hunger], float(hunger_ratio_));
}

void OceanView::place_hero(const SharkController& player) {
  auto* h = static_cast<ViewSharkModel*>(hero);
  const Vec2 p = player.position.is_finite() ? player.position : Vec2{};
  h->set_position(from_vec2(p));
  const double scale = player.visual_scale();
  h->set_uniform_scale(float(std::isfinite(scale) && scale > 0.0 ? scale : 1.0));
  const glm::dvec3 facing(player.forward.x, player.forward.y, 0.0);
  const double turn = std::isfinite(player.turn_rate) ? player.turn_rate : 0.0;
  glm::dvec3 local_turn(0.0, 0.0, turn);
  // For a pure rotation the transpose is the inverse, so this expresses the world turn in the
  // model's own axes. The two steering values below are taken from its z and y parts.
  if (h->orientation_root) local_turn = glm::transpose(glm::dmat3(h->orientation_root->basis())) * local_turn;
  // Speed and turn are scaled to the model's range: a speed of 6 gives 0.5 and 12 or more gives 1;
  // a turn rate of 1.3 gives 0.5.
  h->set_motion(clampd(player.velocity.length() / 12.0, 0.0, 1.0), turn / 2.6, player.forward.y);
  h->set_navigation_vector(facing, facing, {0.0, 0.0, turn}, -0.65 * local_turn.z, -0.65 * local_turn.y);

  glm::vec3 tint(1.0f);
  const auto it = player.loadout.find("tint");
  // The tint needs an array of at least three entries, otherwise the hero stays white. An entry
  // that is not a finite number counts as 1 for its channel alone.
  if (it != player.loadout.end() && it->is_array() && it->size() >= 3) {
    for (size_t k = 0; k < 3; ++k) {
      const engine::Json& v = (*it)[k];
      const double c = v.is_number() ? v.get<double>() : 1.0;
      tint[int(k)] = float(std::isfinite(c) ? c : 1.0);
    }
  }
  // Only the part of the hurt timer above 1.15 reddens the hero. White moves 65 percent of the way
  // to HURT_TINT: green becomes 1 - 0.38 * 0.65 = 0.753.
  if (player.hurt_time > 1.15) tint = tint + (HURT_TINT - tint) * 0.65f;
  h->set_tint(tint);
}

void OceanView::update_view(double dt, const SharkController& player, const CoastalEcosystem& ecosystem,
                            const std::vector<std::string>& collected) {
  // A step that is negative or not finite counts as no time, so clock_ cannot run backwards or
  // turn into NaN.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // Recorded even before the build is done, so the apply_graphics() call at its end can already
  // draw this state.
  last_player_ = &player;
  last_ecosystem_ = &ecosystem;
  // apply_profile() passes collected_ itself; the address test skips that self-copy.
  if (&collected != &collected_) collected_ = collected;
  clock_ += dt;
  if (!built_) return;
  refresh_screen();

  // Opens the replica frame that draw_fish() samples from and closes with end_frame(), so it has
  // to run before the fish are drawn.
  fish_motion_.begin_frame(network_visuals, network_snapshot_sequence, network_snapshot_age, dt, actors_paused_);
  boss_art_->set_network_frame(network_visuals, network_snapshot_sequence, network_snapshot_age, dt, actors_paused_);
  wildlife_art_->set_network_frame(network_visuals, network_snapshot_sequence, network_snapshot_age, dt,
                                   actors_paused_);

  sync_feast(player);
  hunter_feast_.tick(dt);
  if (fish_clock_uniform_ >= 0) fish_material_->set_uniform(fish_clock_uniform_, float(clock_));

  write_backdrop(player, dt);

  ViewCameras::Subject subject{player.position, player.velocity, player.visual_scale(), player.boosting};
  Vec2 threat;
  const bool has_threat = ViewCameras::threat_centre(ecosystem.fish, player.position, threat);
  // Everything below that depends on the view reads the camera after this move; done later,
  // streaming and culling would lag a frame behind the picture.
  cameras_.follow(dt, subject, has_threat, threat);
  sync_camera_nodes();
  // The display size is the view's height, and the aspect ratio gives the width: 40 units high at
  // 1.5 is 60 wide, so streaming gets a half width of 30.
  const double span_y = cameras_.display_size(), span_x = span_y * cameras_.aspect();
  const Vec2 at = cameras_.display_position();
  backdrop_material_->set_uniform(backdrop_uniforms_[Travel], glm::vec2(float(at.x), float(at.y)));
  backdrop_material_->set_uniform(backdrop_uniforms_[Span], glm::vec2(float(span_x), float(span_y)));

  scenery_->stream(at.x, span_x * 0.5, scenery_padding_, clock_, reduced_effects);
  scenery_->update_sites(player.position, cameras_.visible_rect(8.0), clock_, reduced_effects);

  const Rect2 bounds = cameras_.draw_rect();
  boss_art_->sync(guardian_states_, guardian_projectiles_, dt, bounds, reduced_effects, treasure_states_);
  wildlife_art_->sync(wildlife_states_, wildlife_projectiles_, dt, bounds, reduced_effects);
  blood_->advance(dt, cameras_.visible_rect(8.0), reduced_effects);

  place_hero(player);
  scenery_->update_baked(bounds);
  scenery_->update_relics(bounds, clock_, collected_);
  draw_fish(ecosystem, bounds);
  splashes_.advance(dt);
}

void OceanView::draw_fish(const CoastalEcosystem& ecosystem, const Rect2& bounds) {
  const int population = int(ecosystem.fish.size());
  // Capacity covers the whole population, since all the fish could belong to one species and be in
  // view together.
  if (population > fish_capacity_) {
    // Grows only: every batch takes the new size, white again throughout.
    fish_capacity_ = population;
    for (FishSpecies& s : species_) {
      if (!s.batch) continue;
      engine::MultiMesh& mm = *s.batch->multimesh();
      mm.set_instance_count(fish_capacity_);
      for (int i = 0; i < fish_capacity_; ++i) mm.set_instance_color(i, glm::vec4(1.0f));
    }
  }
  for (FishSpecies& s : species_) s.count = 0;
  size_t hunter = 0;
  // Culling tests the reported position, but a replica may be drawn up to the extrapolation limit
  // away from it, so the test area widens by that distance.
  const double margin = network_visuals ? ReplicaMotion::MAX_EXTRAPOLATE_DISTANCE : 0.0;
  const double model_length = coast ? coast->shark_model_length() : 0.0;

  for (const FishRecord& f : ecosystem.fish) {
    int64_t index = f.species_index;
    // An index outside the table is looked up again by species name; a fish that still has no row
    // is skipped.
    if (index < 0 || index >= int64_t(species_.size())) index = coast ? coast->species_index(f.species) : -1;
    if (index < 0 || index >= int64_t(species_.size())) continue;
    FishSpecies& s = species_[size_t(index)];
    if (!bounds.grow(s.extent + margin).has_point(f.pos)) continue;
    Vec2 position = f.pos;
    Vec2 heading = f.direction;
    if (network_visuals) {
      const ReplicaRow& row = fish_motion_.sample(f.id, f.pos, f.direction.angle(), f.velocity, s.row->id);
      position = row.position;
      heading = Vec2::from_angle(row.heading);
    }
    heading = heading.normalized();
    // A fish without a direction faces right; a zero heading would collapse its transform to
    // nothing.
    if (heading.length_squared() == 0.0) heading = {1.0, 0.0};

    if (s.reef_shark) {
      // Pool models are handed out in list order. When the pool is used up it grows by one, and at
      // its limit the remaining reef sharks are not drawn.
      if (hunter >= hunters_.size() && !add_hunter()) continue;
      ViewSharkModel* m = hunters_[hunter++];
      m->show();
      const double angle = heading.angle();
      // As sharks enter or leave the view, a model can pass to another fish. The orientation is
      // then reset to the new heading, so the model does not swing round from the previous
      // shark's.
      if (!m->has_fish || m->fish_id != f.id) {
        m->reset_orientation(angle);
        m->fish_id = f.id;
        m->has_fish = true;
      }
      m->set_position({float(position.x), float(position.y), -0.4f});
      const double scale = model_length > 0.0 ? s.row->length / model_length : 1.0;
      m->set_uniform_scale(float(std::isfinite(scale) && scale > 0.0 ? scale : 1.0));
      m->set_motion(f.state == FishState::Rush ? 0.8 : 0.35, 0.0, heading.y);
      m->set_navigation_heading(angle, 0.0, 0.0);
      // bite() is called only while bite_clock is negative, so the Windup state alone does not
      // trigger it in each frame.
      if (f.state == FishState::Windup && m->bite_clock < 0.0) m->bite();
      const bool attacking = f.state == FishState::Windup || f.state == FishState::Rush;
      m->set_tint(attacking ? HUNTER_ATTACK_TINT : HUNTER_TINT);
      continue;
    }
    if (!s.batch) continue;
    engine::MultiMesh& mm = *s.batch->multimesh();
    // Keeps the raw writes below inside the instance buffer.
    if (s.count >= mm.instance_count()) continue;
    // The back stays up whichever way the fish swims.
    glm::vec3 a1(float(heading.x), float(heading.y), 0.0f);
    glm::vec3 a2(float(-heading.y), float(heading.x), 0.0f);
    // For a heading of (-1, 0) the perpendicular is (0, -1), pointing down; negating it gives (0,
    // 1). The third axis is the cross product taken after this flip, so the basis is never
    // mirrored, and before scaling, so the scale is not squared.
    if (heading.x < 0.0) a2 = -a2;
    const glm::vec3 a3 = glm::cross(a1, a2);
    const float k = float(s.scale);
    a1 *= k;
    a2 *= k;
    const glm::vec3 b3 = a3 * k;
    // Spreads the fish over four z layers by id, so overlapping ones do not share a plane: -0.30,
    // -0.45, -0.60 and -0.75. The double modulo keeps negative ids in range: -1 gives 3, the last
    // layer.
    const float z = float(-0.3 - double(((f.id % 4) + 4) % 4) * 0.15);
    float* o = mm.buffer_data() + size_t(s.count) * engine::MultiMesh::FLOATS_PER_INSTANCE;
    // The first twelve floats are the transform in rows, each ending with one coordinate of the
    // position.
    o[0] = a1.x, o[1] = a2.x, o[2] = b3.x, o[3] = float(position.x);
    o[4] = a1.y, o[5] = a2.y, o[6] = b3.y, o[7] = float(position.y);
    o[8] = a1.z, o[9] = a2.z, o[10] = b3.z, o[11] = z;
    // Per-fish values for the shader: the phase in whole turns, so pi becomes 0.5, and the speed
    // as a share of 7, so 3.5 becomes 0.5.
    o[16] = float(f.phase / engine::TAU);
    o[17] = float(clampd(f.velocity.length() / 7.0, 0.0, 1.0));
    o[18] = 0.0f;
    o[19] = 1.0f;
    ++s.count;
  }
  fish_motion_.end_frame();
  for (FishSpecies& s : species_) {
    if (!s.batch) continue;
    engine::MultiMesh& mm = *s.batch->multimesh();
    // The instances were written straight into the buffer, so the batch has to be told that its
    // data changed.
    mm.mark_changed();
    if (mm.visible_instance_count_setting() != s.count) mm.set_visible_instance_count(s.count);
  }
  // Pool models not handed out in this frame would otherwise stay visible at their last place.
  for (size_t i = hunter; i < hunters_.size(); ++i) hunters_[i]->hide();
}

// ------------------------------------------------------ what the hunt feeds

void OceanView::set_depths(const std::vector<BossStatus>& bosses, const std::vector<BossOrb>& projectiles,
                           const std::vector<TreasureArtRow>& caches) {
  // The lists are copied, so the caller may change its own afterwards; update_view() draws from
  // the copies. Passing the view's own list back is allowed and does nothing.
  if (&bosses != &guardian_states_) copy_over(guardian_states_, spare_guardians_, bosses);
  if (&projectiles != &guardian_projectiles_) copy_over(guardian_projectiles_, spare_guardian_shots_, projectiles);
  if (&caches != &treasure_states_) copy_over(treasure_states_, spare_treasures_, caches);
}

void OceanView::set_wildlife(const std::vector<WildlifeActor>& actors, const std::vector<WildlifeShot>& projectiles) {
  if (&actors != &wildlife_states_) copy_over(wildlife_states_, spare_wildlife_, actors);
  if (&projectiles != &wildlife_projectiles_) copy_over(wildlife_projectiles_, spare_wildlife_shots_, projectiles);
}

void OceanView::set_actors_paused(bool value) {
  // Kept as well as applied, because models created later and the replica motion in update_view()
  // read it.
  actors_paused_ = value;
  if (blood_) blood_->set_paused(value);
  if (hero) static_cast<ViewSharkModel*>(hero)->animating = !value;
  for (ViewSharkModel* h : hunters_) h->animating = !value;
}

void OceanView::set_feedback(double food, double frenzy, bool active) {
  (void)frenzy;  // accepted, not drawn by the view
  (void)active;
  // A value that is not finite leaves the last ratio in place; write_backdrop() shows the change
  // at the next update.
  if (std::isfinite(food)) hunger_ratio_ = clampd(food, 0.0, 1.0);
}

void OceanView::set_exploration(const std::vector<std::string>& discovered, const std::vector<std::string>& completed) {
  // The lists are not stored in the view, so a call before the scenery exists has no effect.
  if (scenery_) scenery_->set_exploration(discovered, completed);
}

void OceanView::splash(Vec2 point, engine::ui::Color tint, int amount) {
  if (!splashes_.built()) return;
  // The tint arrives in sRGB and is converted to linear channel by channel; its alpha is ignored
  // and set to 1.
  const glm::vec4 linear{engine::srgb_to_linear(tint.r), engine::srgb_to_linear(tint.g), engine::srgb_to_linear(tint.b),
                         1.0f};
  splashes_.splash(point, linear, amount, reduced_effects, particle_budget_, rng_);
}

void OceanView::blood(Vec2 point, Vec2 direction, double strength) {
  if (blood_) blood_->emit_cloud(point, strength, direction);
}

void OceanView::sync_feast(const SharkController& player) {
  const bool active = player.frenzy_time > 0.0;
  // The switches below are sent only when the feast or the reduced-effects flag changes.
  // feast_switched_ lets the first call through, so the materials receive their starting values
  // even when both flags match the stored ones.
  if (feast_switched_ && active == feast_active_ && reduced_effects == feast_reduced_) return;
  feast_switched_ = true;
  feast_active_ = active;
  feast_reduced_ = reduced_effects;
  ++feast_switches_;
  if (backdrop_material_) backdrop_material_->set_uniform("gentle", reduced_effects);
  hunter_feast_.set_active(active, reduced_effects);
  if (boss_art_) boss_art_->set_feast_active(active, reduced_effects);
  if (wildlife_art_) wildlife_art_->set_feast_active(active, reduced_effects);
  if (fish_material_) {
    fish_material_->set_uniform("feast_active", active);
    fish_material_->set_uniform("feast_gentle", reduced_effects);
  }
}

}  // namespace tavrik
