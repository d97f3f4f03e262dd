#pragma once
// Attaches an account client to the root-level cloud-save node, creating the
// package's plain cloud-save client under its node name when none exists.
// The account client calls this after each configure; it lives on the cloud
// save's side so that the account client needs nothing of the cloud save.
class OrvaneAccountClient;

void orvane_bind_cloud_save(OrvaneAccountClient& account);
