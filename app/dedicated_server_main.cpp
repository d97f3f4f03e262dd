// Entry point of the headless dedicated room server: the project built with
// the dedicated_server feature, running the room relay server as its main
// scene. The environment configures it; the exit code tells the supervisor
// what happened (2 start-up check failed, 0 drained, 78 registry failed).
#include <chrono>
#include <memory>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/platform/HeadlessLoop.h"
#include "sdk/orvane_room_server.h"

int main() {
#ifdef TAVRIK_DEDICATED_SERVER
  engine::OS::get().set_dedicated_server(true);
#endif
  engine::SceneTree tree;
  auto scene = std::make_unique<OrvaneRoomServer>();
  OrvaneRoomServer* server = scene.get();
  tree.set_current_scene(std::move(scene));

  engine::HeadlessLoop::Options options;
  options.frames_per_second = OrvaneRoomServer::MAX_FRAMES_PER_SECOND;
  engine::HeadlessLoop loop(tree, options);
  engine::Clock& clock = engine::system_clock();
  // Between frames the server blocks in its network poll until the next
  // frame is due, so it neither spins nor runs more than 30 frames a second.
  loop.set_idle_handler([&](int64_t wait_us) {
    const int64_t deadline = clock.monotonic_us() + wait_us;
    for (;;) {
      const int64_t left = deadline - clock.monotonic_us();
      if (left <= 0) break;
      if (server->running()) {
        server->wait_for_network(static_cast<int>((left + 999) / 1000));
      } else {
        clock.sleep_us(left);
      }
    }
  });
  return loop.run();
}
