#pragma once
// What the cloud-save restore asks of the nodes around it, offered by
// implementing this interface: the room session leaves its room, the current
// scene prepares for or cancels its replacement, a global profile node
// re-reads its files. Each operation is optional (the defaults say "not offered").
class OrvaneRestoreHooks {
 public:
  virtual ~OrvaneRestoreHooks() = default;
  // The room session: closes the room connection (ending a crew hunt, which
  // the shell then saves) and cancels the lobby wish. Nothing when not offered.
  virtual void leave_room() {}
  // The current scene, just before it is replaced by a fresh instance.
  virtual bool _cloud_save_prepare_restore() { return false; }
  // The current scene, when the replacement could not start.
  virtual bool _cloud_save_cancel_restore() { return false; }
  // A global profile node, after the restored files are in place.
  virtual bool offers_reload_profile() const { return false; }
  virtual void _cloud_save_reload_profile() {}
  // A global network node named by the catalog: stops its networking.
  virtual bool stop_networking(const char* method) {
    (void)method;
    return false;
  }
};
