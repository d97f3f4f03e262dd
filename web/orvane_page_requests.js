// Placeholder: the page request transport is written elsewhere.
