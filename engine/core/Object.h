#pragma once
// Identity of engine objects across frames: an id with a generation (index +
// age), so a reference kept from an earlier step resolves to nullptr once its
// object is gone, even if the slot was reused since.
#include <cstdint>
#include <memory>
#include <type_traits>

namespace engine {

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 is the null id; live objects never have it

  bool is_null() const { return generation == 0; }
  explicit operator bool() const { return generation != 0; }
  uint64_t value() const { return (uint64_t(generation) << 32) | index; }
  friend bool operator==(ObjectId, ObjectId) = default;
};

// Base of everything that may be referenced across frames or receive signals.
// Not copyable: identity belongs to one instance.
class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  ObjectId object_id() const { return id_; }
  // nullptr once the object was freed (or its id retired ahead of destruction).
  static Object* from_id(ObjectId id);
  // Number of live object ids (for leak checks in tests).
  static size_t live_count();

 protected:
  // Retires the id early: handles resolve to nullptr and connections that track
  // this object end from now on. Used when freeing begins, before destructors run.
  void retire_object_id();

 private:
  ObjectId id_;
};

inline bool is_instance_valid(ObjectId id) { return Object::from_id(id) != nullptr; }

// A typed reference that survives its target: get() is nullptr once freed.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(const T* object) : id_(object ? object->object_id() : ObjectId{}) {}  // NOLINT: implicit on purpose
  explicit Handle(ObjectId id) : id_(id) {}

  T* get() const {
    static_assert(std::is_base_of_v<Object, T>, "Handle<T> needs T derived from engine::Object");
    Object* o = Object::from_id(id_);
    return o ? static_cast<T*>(o) : nullptr;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool is_valid() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  void reset() { id_ = {}; }
  friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

 private:
  ObjectId id_;
};

// Lifetime marker for objects that are not engine Objects: hold one as a member
// and pass it to Signal::connect so the connection ends with the object.
// Copies and moves start a fresh lifetime: the new object is a different receiver.
class LifetimeToken {
 public:
  LifetimeToken() = default;
  LifetimeToken(const LifetimeToken&) {}
  LifetimeToken(LifetimeToken&&) noexcept {}
  // Assignment keeps this object's own lifetime, so it copies nothing: self-assignment is harmless.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  LifetimeToken& operator=(const LifetimeToken&) { return *this; }
  LifetimeToken& operator=(LifetimeToken&&) noexcept { return *this; }
  ~LifetimeToken() = default;

  std::weak_ptr<void> watch() const {
    if (!alive_) alive_ = std::make_shared<char>(0);
    return alive_;
  }
  // Ends the lifetime now (every watcher sees it expired); a later watch() starts a new one.
  void expire() { alive_.reset(); }

 private:
  mutable std::shared_ptr<char> alive_;
};

// What a connection or deferred call watches to know its receiver still lives.
class Tracker {
 public:
  Tracker() = default;
  static Tracker of(const Object* object) {
    Tracker t;
    if (object) {
      t.kind_ = Kind::Object;
      t.id_ = object->object_id();
    }
    return t;
  }
  static Tracker of(const LifetimeToken& token) {
    Tracker t;
    t.kind_ = Kind::Weak;
    t.weak_ = token.watch();
    return t;
  }
  static Tracker of(std::weak_ptr<void> weak) {
    Tracker t;
    t.kind_ = Kind::Weak;
    t.weak_ = std::move(weak);
    return t;
  }
  bool tracks() const { return kind_ != Kind::None; }
  bool alive() const {
    switch (kind_) {
      case Kind::None:
        return true;
      case Kind::Object:
        return Object::from_id(id_) != nullptr;
      case Kind::Weak:
        return !weak_.expired();
    }
    return false;
  }

 private:
  enum class Kind : uint8_t { None, Object, Weak };
  Kind kind_ = Kind::None;
  ObjectId id_;
  std::weak_ptr<void> weak_;
};

}  // namespace engine
