#pragma once
// The plain SHA-256 lives with the digests the voyage model may use.
#include "engine/data/web/Sha256.h"
