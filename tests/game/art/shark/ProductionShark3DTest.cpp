// The shark model's animation maths against a recording pose: frame caps,
// bad frame times, motion and navigation limits, orientation resets, bites,
// springs and tints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "engine/core/Log.h"
#include "engine/data/Math.h"
#include "game/art/ProductionShark3D.h"

namespace tavrik::test {
namespace {

constexpr double PI = engine::PI;

// Angles equal up to whole turns (atan2 gives -pi or pi for a heading along -x).
void expect_angle(double got, double want, double tol = 1e-9) {
  EXPECT_NEAR(engine::wrap_angle(got - want), 0.0, tol) << got;
}

// Bones by name; remembers the last rotation set on each and how often.
class RecordingPose final : public SharkPose {
 public:
  explicit RecordingPose(std::vector<std::string> names) : names_(std::move(names)) {}
  int find_bone(std::string_view name) const override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return int(i);
    return -1;
  }
  void set_bone_rotation(int bone, const glm::quat& q) override {
    rotations[bone] = q;
    sets[bone] += 1;
  }
  void reset_bone(int bone) override {
    rotations.erase(bone);
    resets[bone] += 1;
  }
  std::map<int, glm::quat> rotations;
  std::map<int, int> sets, resets;

 private:
  std::vector<std::string> names_;
};

std::vector<std::string> all_bones() {
  std::vector<std::string> names(ProductionShark3D::SPINE_NAMES.begin(), ProductionShark3D::SPINE_NAMES.end());
  for (const char* n : {"jaw", "pectoral_near", "pectoral_far"}) names.push_back(n);
  return names;
}

// A shark with an orientation node but no model file, driven by a recording pose.
struct Rig {
  ProductionShark3D shark;
  RecordingPose* pose = nullptr;
  explicit Rig(std::vector<std::string> bones = all_bones()) {
    engine::LogCapture quiet;
    shark.model_path = "no/such/model.glb";
    shark.build();
    auto p = std::make_unique<RecordingPose>(std::move(bones));
    pose = p.get();
    shark.attach_pose(std::move(p));
  }
};

TEST(ProductionShark3D, AModelWithoutSkeletonIsInertAndSaysSo) {
  engine::LogCapture log;
  ProductionShark3D shark;
  shark.model_path = "no/such/model.glb";
  shark.build();
  EXPECT_TRUE(log.contains(ProductionShark3D::NO_SKELETON_MESSAGE, engine::LogLevel::Error));
  EXPECT_EQ(shark.skeleton, nullptr);
  EXPECT_FALSE(shark.has_pose());
  // Every operation stays safe.
  shark.set_navigation_heading(1.0, 0.5, 0.3);
  shark.reset_orientation(PI);
  shark.bite();
  shark.process(0.016);
  EXPECT_EQ(shark.swim_clock, 0.0);
  shark.mouth_position();
}

TEST(ProductionShark3D, FramesAreCappedAndBadFrameTimesAdvanceNothing) {
  Rig r;
  const double rate = 2.35 + (7.25 - 2.35) * std::pow(0.3, 0.72);
  r.shark.process(0.5);
  EXPECT_NEAR(r.shark.swim_clock, rate / 24.0, 1e-12);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), -0.1, 0.0, std::numeric_limits<double>::infinity()}) {
    r.shark.bite();
    r.shark.bite_clock = 0.05;
    const double before = r.shark.swim_clock;
    const int sets = r.pose->sets[3];
    r.shark.process(bad);
    EXPECT_EQ(r.shark.swim_clock, before) << bad;
    EXPECT_EQ(r.shark.bite_clock, 0.05) << bad;
    EXPECT_EQ(r.pose->sets[3], sets) << bad;
  }
}

TEST(ProductionShark3D, MotionAndBendLimits) {
  Rig r;
  r.shark.set_motion(1.7, -3, 2);
  EXPECT_EQ(r.shark.swim_speed, 1.0);
  EXPECT_EQ(r.shark.turn_intensity, 1.0);
  r.shark.set_navigation_vector({1, 0, 0}, {1, 0, 0}, {0, 0, 0.5}, 2.0, -2.0);
  EXPECT_EQ(r.shark.bend_z(), 1.05);
  EXPECT_EQ(r.shark.bend_y(), -0.6);
  EXPECT_TRUE(r.shark.is_turning());
  EXPECT_NEAR(r.shark.turn_progress(), 0.5 / PI, 1e-12);
  r.shark.set_navigation_vector({1, 0, 0}, {1, 0, 0}, {0, 0, 0.03}, -2.0, 2.0);
  EXPECT_EQ(r.shark.bend_z(), -1.05);
  EXPECT_EQ(r.shark.bend_y(), 0.6);
  EXPECT_FALSE(r.shark.is_turning());
}

TEST(ProductionShark3D, AimsKeepTheirSideAndNeverRoll) {
  Rig r;
  r.shark.set_navigation_vector({-1, 0, 0}, {-1, 0, 0}, {0, 0, 0}, 0, 0);
  expect_angle(r.shark.target_yaw(), PI);
  expect_angle(r.shark.heading_radians, PI);
  // Straight up: the yaw stays, the pitch stops just short of vertical.
  r.shark.set_navigation_vector({0, 1, 0}, {0, 1, 0}, {0, 0, 0}, 0, 0);
  expect_angle(r.shark.target_yaw(), PI);
  EXPECT_NEAR(r.shark.target_pitch(), PI / 2 - 0.012, 1e-12);
  // A zero aim counts as +x.
  r.shark.set_navigation_vector({1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0);
  EXPECT_NEAR(r.shark.target_yaw(), 0.0, 1e-12);
  EXPECT_NEAR(r.shark.target_pitch(), 0.0, 1e-12);

  // Swimming toward -x is a half turn about the vertical with the back still up.
  const glm::mat3 flipped = ProductionShark3D::upright_rotation(PI, 0.3);
  EXPECT_NEAR(flipped[1].y, std::cos(0.3), 1e-6);  // y axis still mostly up
  EXPECT_NEAR(flipped[2].y, 0.0, 1e-6);            // no roll: z stays level
  EXPECT_LT(flipped[0].x, 0.0f);
}

TEST(ProductionShark3D, TurningFollowsTheShorterArcAtTheResponseRate) {
  Rig r;
  r.shark.reset_orientation(0.0);
  r.shark.set_navigation_heading(PI - 0.2, 1.0, 0.0);  // aim toward -x, slightly up
  r.shark.process(0.02);
  const double response = 1.0 - std::exp(-18.0 * 0.02);
  EXPECT_NEAR(std::abs(r.shark.yaw()), PI * response, 1e-9);  // either way round is as short
  EXPECT_NEAR(r.shark.pitch(), std::atan2(std::sin(PI - 0.2), std::abs(std::cos(PI - 0.2))) * response, 1e-9);
}

TEST(ProductionShark3D, ResetOrientationJumpsAndStraightensTheSpine) {
  Rig r;
  r.shark.set_navigation_heading(0.0, 0.0, 1.0);
  for (int i = 0; i < 20; ++i) r.shark.process(1.0 / 60.0);
  EXPECT_GT(std::abs(r.shark.current_spine_bend()), 0.01);
  EXPECT_EQ(r.shark.facing, 1.0);

  r.shark.reset_orientation(PI);
  expect_angle(r.shark.yaw(), PI);
  EXPECT_NEAR(r.shark.pitch(), 0.0, 1e-12);
  EXPECT_EQ(r.shark.current_spine_bend(), 0.0);
  EXPECT_EQ(r.pose->resets[3], 1);
  EXPECT_EQ(r.pose->resets[0], 1);
  // The orientation node turned at once; facing follows at the next frame.
  EXPECT_LT(r.shark.orientation_root->basis()[0].x, -0.99f);
  EXPECT_NEAR(r.shark.orientation_root->basis()[1].y, 1.0f, 1e-6);
  EXPECT_EQ(r.shark.facing, 1.0);
  r.shark.process(1.0 / 60.0);
  EXPECT_EQ(r.shark.facing, -1.0);
}

TEST(ProductionShark3D, SpineSpringsTakeTheirShareOfTheBend) {
  Rig r;
  r.shark.set_navigation_heading(0.0, 0.0, 1.0);
  for (int i = 0; i < 600; ++i) r.shark.process(1.0 / 60.0);
  for (int i = 0; i < ProductionShark3D::SPINE_COUNT; ++i) {
    EXPECT_NEAR(r.shark.joint_depth_angle(i), ProductionShark3D::CURVE_PROFILE[size_t(i)], 1e-6) << i;
  }
  EXPECT_EQ(r.pose->sets.count(0), 0u);  // the skull is never posed
  EXPECT_GT(r.pose->sets[1], 0);
  EXPECT_GT(r.pose->sets[15], 0);  // jaw
  // A joint without a bone keeps still; the others are posed.
  std::vector<std::string> names = all_bones();
  names[5] = "renamed";
  Rig partial(names);
  partial.shark.set_navigation_heading(0.0, 0.0, 1.0);
  partial.shark.process(1.0 / 60.0);
  EXPECT_EQ(partial.shark.joint_depth_angle(5), 0.0);
  EXPECT_NE(partial.shark.joint_depth_angle(6), 0.0);
  EXPECT_EQ(partial.pose->sets.count(5), 0u);
}

TEST(ProductionShark3D, BitesRestartAndTheJawOpens) {
  Rig r;
  r.shark.bite();
  for (int i = 0; i < 6; ++i) r.shark.process(1.0 / 60.0);  // 0.1 s
  EXPECT_NEAR(r.shark.bite_clock, 0.1, 1e-12);
  EXPECT_NEAR(r.shark.bite_amount(), std::sin(PI * 0.1 / 0.22), 1e-12);
  r.shark.bite();  // restarts from closed
  EXPECT_EQ(r.shark.bite_amount(), 0.0);
  for (int i = 0; i < 14; ++i) r.shark.process(1.0 / 60.0);
  EXPECT_EQ(r.shark.bite_clock, -1.0);
  EXPECT_EQ(r.shark.bite_amount(), 0.0);
  // The jaw follows: rotation about +z by -0.58 of the opening.
  r.shark.bite();
  r.shark.bite_clock = 0.11 - 1.0 / 60.0;
  r.shark.process(1.0 / 60.0);
  const glm::quat jaw = r.pose->rotations[15];
  EXPECT_NEAR(glm::angle(jaw), 0.58, 1e-4);
  EXPECT_LT(jaw.z, 0.0f);
}

TEST(ProductionShark3D, SwimWaveAndFinFlutterPoseTheBones) {
  Rig r;
  r.shark.set_motion(0.5, 0.5, 0.0);
  r.shark.process(1.0 / 30.0);
  const double dt = 1.0 / 30.0;
  const double clock = dt * (2.35 + (7.25 - 2.35) * std::pow(0.5, 0.72));
  EXPECT_NEAR(r.shark.swim_clock, clock, 1e-12);
  const double amplitude = (0.01 + 0.062 * 0.5) * (1.0 - 0.38 * 0.5);
  // No bend commanded: the springs stay at rest and the wave alone bends the tail.
  for (int i : {1, 2, 3, 9, 14}) {
    const double c = i / 14.0;
    const double wave = i <= 2 ? 0.0 : std::sin(clock - c * 3.45) * amplitude * std::pow(c, 1.85);
    const glm::quat want =
        glm::angleAxis(float(0.18 * wave), glm::vec3(0, 0, 1)) * glm::angleAxis(float(wave), glm::vec3(0, 1, 0));
    const glm::quat got = r.pose->rotations[i];
    EXPECT_NEAR(std::abs(glm::dot(got, want)), 1.0, 1e-6) << i;
    if (i > 2) {
      EXPECT_GT(std::abs(glm::angle(got)), 1e-4) << i;
    }
  }
  const double flutter = std::sin(clock * 0.44) * 0.034;
  const glm::quat near_fin = r.pose->rotations[16], far_fin = r.pose->rotations[17];
  EXPECT_NEAR(std::abs(glm::dot(near_fin, glm::angleAxis(float(flutter), glm::vec3(1, 0, 0)))), 1.0, 1e-7);
  EXPECT_NEAR(std::abs(glm::dot(far_fin, glm::angleAxis(float(-flutter), glm::vec3(1, 0, 0)))), 1.0, 1e-7);
  EXPECT_NEAR(near_fin.x, -far_fin.x, 1e-7);
}

TEST(ProductionShark3D, TintsAreWrittenOnceAndKeptFromBeforeTheBuild) {
  ProductionShark3D shark;
  shark.model_path = "no/such/model.glb";
  shark.set_tint({0.83f, 0.88f, 0.72f});  // before any material exists
  {
    engine::LogCapture quiet;
    shark.build();
  }
  ASSERT_TRUE(shark.body_material);
  EXPECT_EQ(std::get<glm::vec3>(*shark.body_material->uniform("color_tint")), glm::vec3(0.83f, 0.88f, 0.72f));
  const uint64_t writes = shark.body_material->write_count();
  shark.set_tint({0.83f, 0.88f, 0.72f});
  EXPECT_EQ(shark.body_material->write_count(), writes);
  shark.set_tint({1.0f, 0.63f, 0.43f});
  EXPECT_EQ(shark.body_material->write_count(), writes + 1);
}

TEST(ProductionShark3D, HiddenModelsRunTheirClocksButHoldThePose) {
  Rig r;
  r.shark.hide();
  r.shark.bite();
  r.shark.set_navigation_heading(0.0, 0.0, 1.0);
  r.shark.process(0.02);
  EXPECT_GT(r.shark.swim_clock, 0.0);
  EXPECT_NEAR(r.shark.bite_clock, 0.02, 1e-12);
  EXPECT_TRUE(r.pose->sets.empty());
  EXPECT_EQ(r.shark.current_spine_bend(), 0.0);
}

TEST(ProductionShark3D, MouthSitsAheadOfTheHingeAndDropsWithTheBite) {
  Rig r;
  const glm::vec3 shut = r.shark.mouth_position();
  EXPECT_GT(shut.x, 3.0f);
  EXPECT_LT(shut.y, -0.28f);
  r.shark.bite();
  r.shark.bite_clock = 0.11;
  const glm::vec3 open = r.shark.mouth_position();
  EXPECT_LT(open.y, shut.y - 0.2f);
}

}  // namespace
}  // namespace tavrik::test
