#pragma once

#include "core/FocusSnapshot.h"

#include <gtest/gtest.h>

namespace quillora::testing {

// Whether the snapshot is one of the forms in which focus tracking publishes snapshots, with
// the invariants between its fields:
// - the tracker's own forms (no permission, no frontmost application, before the first poll,
//   this program in front, no focused element in a browser or elsewhere) carry their fixed
//   name or bundle identifier, capability and reason, and neither a field nor an inspection;
// - the WeChat keystroke form is supported, with a field of its own shape and no inspection;
// - the resolver's and the Mail compose body's forms carry an inspection: without a field for
//   an unsupported verdict, with one for a secure field (blocked, secure), selected text
//   (blocked, a selection) and a usable caret (supported: no selection, not secure);
// - a field matches the snapshot's application, has a caret source of a known form whose
//   quality agrees with it, a selection that is not negative and texts within their limits;
// - an inspection lists missing requirements in order, once each, and all four exactly when no
//   candidate was chosen.
// The tests of the tracker and the resolver run it on every snapshot they make.
::testing::AssertionResult isFocusSnapshotForm(const FocusSnapshot& snapshot);

}  // namespace quillora::testing
